// The side rail, the left-hand panels and the workbench's own dialogs, in the whole workspace over
// the fake shell.
import { flushPromises } from '@vue/test-utils';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { settle } from '../tests/fakeBridge';
import { bridge, startWorkspace, useMountedWorkspace } from '../tests/mountedWorkspace';
import { appVersion, authorProfileUrl } from './appInfo';
import FilePanel from './FilePanel.vue';
import OpenChooserDialog from './OpenChooserDialog.vue';
import RecentFilesDialog from './RecentFilesDialog.vue';

const OPEN_DIALOG = 'plugin:dialog|open';
const OPEN_URL = 'plugin:opener|open_url';

useMountedWorkspace();

async function ready(): Promise<void> {
  await flushPromises();
  await settle();
  await nextTick();
}

const rail = (label: string) => document.querySelector<HTMLButtonElement>(`.side-rail [aria-label="${label}"]`)!;
const card = (title: string) =>
  [...document.querySelectorAll('.n-card')].find((c) => c.querySelector('.n-card-header__main')?.textContent === title);
const messageTexts = () => [...document.querySelectorAll('.n-message__content')].map((m) => m.textContent);

describe('the side rail', () => {
  it('names the theme by its stored value with its icon, and the other language', async () => {
    bridge.database.settings.set('theme', '"dark"');
    const { editor } = await startWorkspace();
    expect(rail('主题：dark').querySelector('.lucide-moon')).not.toBeNull();
    expect(rail('切换为 English')).not.toBeNull();
    expect(rail('文件夹面板').classList.contains('active')).toBe(false);
    expect(rail('目录').classList.contains('active')).toBe(true);

    rail('主题：dark').click();
    await ready();
    expect(editor.settings.theme).toBe('system');
    expect(rail('主题：system').querySelector('.lucide-sun-moon')).not.toBeNull();
    rail('切换为 English').click();
    await ready();
    expect(editor.settings.locale).toBe('en-US');
    expect(rail('Switch to 中文')).not.toBeNull();
    expect(rail('About')).not.toBeNull();
  });

  it('swaps the outline for the folder panel and back, leaving none after a second press', async () => {
    await startWorkspace();
    const panels = () => [!!document.querySelector('.file-panel'), !!document.querySelector('.outline-panel')];
    expect(panels()).toEqual([false, true]);
    rail('文件夹面板').click();
    await vi.waitFor(() => expect(panels()).toEqual([true, false]), { timeout: 10_000 });
    expect(document.querySelector('.folder-location')!.textContent).toBe('未选择文件夹');
    expect(document.querySelector<HTMLButtonElement>('.file-panel [aria-label="刷新文件夹"]')!.disabled).toBe(true);
    rail('文件夹面板').click();
    await nextTick();
    expect(panels()).toEqual([false, false]);
  });
});

describe('the folder panel', () => {
  it('opens a file in a new tab and activates an open one keeping its text', async () => {
    bridge.disk.writeText('/notes/a.md', 'A');
    bridge.disk.writeText('/notes/b.md', 'B');
    bridge.database.settings.set('folderPath', '"/notes"');
    const { wrapper, editor } = await startWorkspace();
    await ready();
    const open = async (path: string) => {
      wrapper.findComponent(FilePanel).vm.$emit('open', path);
      await ready();
    };

    expect(wrapper.findComponent(FilePanel).props('files')).toEqual(['/notes/a.md', '/notes/b.md']);
    await open('/notes/a.md');
    expect(editor.filePath).toBe('/notes/a.md');
    expect(wrapper.findComponent(FilePanel).props('activePath')).toBe('/notes/a.md');
    editor.updateContent('A changed', true);
    await open('/notes/b.md');
    expect(editor.tabs.map((tab) => tab.filePath)).toEqual([null, '/notes/a.md', '/notes/b.md']);
    await open('/notes/a.md');
    expect(editor.filePath).toBe('/notes/a.md');
    expect(editor.content).toBe('A changed');
  });

  it('empties its filter when hidden and shown again', async () => {
    bridge.disk.writeText('/notes/a.md', 'A');
    bridge.database.settings.set('folderPath', '"/notes"');
    await startWorkspace();
    await ready();
    const filter = () => document.querySelector<HTMLInputElement>('.file-filter input')!;
    filter().value = 'zzz';
    filter().dispatchEvent(new Event('input'));
    await ready();
    expect(document.querySelector('.file-tree .n-empty')!.textContent).toContain('没有匹配文件');
    rail('文件夹面板').click();
    await nextTick();
    rail('文件夹面板').click();
    await ready();
    expect(filter().value).toBe('');
    expect(document.querySelector('.file-tree .n-empty')).toBeNull();
  });
});

describe('the recent-files dialog', () => {
  async function withRecent(...names: string[]) {
    for (const name of names) {
      bridge.disk.writeText(`/d/${name}`, name);
      bridge.database.addRecent(`/d/${name}`, name);
    }
    const started = await startWorkspace();
    rail('最近').click();
    await vi.waitFor(() => expect(card('最近打开')).toBeDefined(), { timeout: 10_000 });
    return started;
  }
  const entries = () => [...card('最近打开')!.querySelectorAll<HTMLButtonElement>('.recent-list > button')];
  const clearButton = () =>
    [...card('最近打开')!.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === '清除记录')!;
  const warningButton = (text: string) =>
    [...document.querySelectorAll<HTMLButtonElement>('.n-dialog__action button')].find((b) => b.textContent?.trim() === text)!;

  it('lists the entries newest first; the x removes one and opens nothing', async () => {
    const { editor } = await withRecent('a.md', 'b.md', 'c.md');
    expect(entries().map((entry) => [entry.querySelector('strong')!.textContent, entry.querySelector('small')!.textContent])).toEqual([
      ['c.md', '/d/c.md'],
      ['b.md', '/d/b.md'],
      ['a.md', '/d/a.md'],
    ]);
    entries()[1]!.querySelector('svg')!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    await ready();
    expect(entries().map((entry) => entry.querySelector('strong')!.textContent)).toEqual(['c.md', 'a.md']);
    expect(bridge.database.recentPaths()).toEqual(['/d/c.md', '/d/a.md']);
    expect(editor.tabs.map((tab) => tab.filePath)).toEqual([null]);
  });

  it('opens an entry into its tab and closes; a gone file leaves the list with the message, the dialog open', async () => {
    const { wrapper, editor } = await withRecent('a.md', 'b.md');
    bridge.disk.remove('/d/b.md');
    entries()[0]!.click();
    await ready();
    expect(messageTexts().some((text) => text?.startsWith('无法打开文件：'))).toBe(true);
    expect(entries().map((entry) => entry.querySelector('strong')!.textContent)).toEqual(['a.md']);
    expect(card('最近打开')).toBeDefined();
    entries()[0]!.click();
    await ready();
    expect(editor.filePath).toBe('/d/a.md');
    expect(wrapper.findComponent(RecentFilesDialog).props('show')).toBe(false);
  });

  it('clears the list after the warning only on 清除, and shows the empty note with a disabled button', async () => {
    await withRecent('a.md');
    clearButton().click();
    await ready();
    warningButton('取消').click();
    await ready();
    expect(entries()).toHaveLength(1);
    clearButton().click();
    await ready();
    warningButton('清除').click();
    await ready();
    expect(entries()).toHaveLength(0);
    expect(card('最近打开')!.querySelector('.n-empty')!.textContent).toContain('还没有最近打开的文件');
    expect(clearButton().disabled).toBe(true);
    expect(bridge.database.recentPaths()).toEqual([]);
  });

  it('keeps the list when clearing fails, without an unhandled rejection', async () => {
    await withRecent('a.md');
    bridge.fail((call) => call.command === 'plugin:sql|execute', 'database is locked');
    clearButton().click();
    await ready();
    warningButton('清除').click();
    await ready();
    expect(entries()).toHaveLength(1);
  });
});

describe('the help dialog', () => {
  it('writes each key as a kbd and joins the keys of a combination with " + "', async () => {
    await startWorkspace();
    rail('使用帮助').click();
    await vi.waitFor(() => expect(card('Quillbay 使用帮助')).toBeDefined(), { timeout: 10_000 });
    const first = card('Quillbay 使用帮助')!.querySelector('.help-content p')!;
    expect([...first.querySelectorAll('kbd')].map((key) => key.textContent)).toEqual(['Ctrl', 'O', 'Ctrl', 'S', 'Ctrl', 'Shift', 'S']);
    expect(first.textContent).toBe(
      'Ctrl + O 打开文档，Ctrl + S 立即保存，Ctrl + Shift + S 另存为。已有文件会自动保存；新文档首次需要选择保存位置。',
    );
    expect([...card('Quillbay 使用帮助')!.querySelectorAll('h3')].map((title) => title.textContent)).toEqual(['文件', '保存', '编辑', '导出']);
  });
});

describe('the About box', () => {
  it('shows the shell own version', async () => {
    const shellConfig = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../config/app_config.cpp'), 'utf8');
    expect(shellConfig).toContain(`constexpr std::string_view version = "${appVersion}";`);
    await startWorkspace();
    rail('关于').click();
    await vi.waitFor(() => expect(card('关于')).toBeDefined(), { timeout: 10_000 });
    expect(card('关于')!.querySelector('.about-meta')!.textContent).toContain('v1.4.0');
  });

  it('opens the profile through the opener, and says so when it is refused', async () => {
    await startWorkspace();
    rail('关于').click();
    await vi.waitFor(() => expect(card('关于')).toBeDefined(), { timeout: 10_000 });
    card('关于')!.querySelector<HTMLButtonElement>('.about-github')!.click();
    await ready();
    expect(bridge.callsOf(OPEN_URL).map((call) => call.args)).toEqual([{ url: authorProfileUrl }]);
    bridge.fail(OPEN_URL, `Not allowed to open url ${authorProfileUrl}`);
    card('关于')!.querySelector<HTMLButtonElement>('.about-author-link')!.click();
    await ready();
    expect(messageTexts()).toContain(`打开作者主页失败：Not allowed to open url ${authorProfileUrl}`);
  });

  it('without the shell opens a new browsing context that cannot reach back', async () => {
    bridge.dispose();
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const before = location.href;
    await startWorkspace();
    rail('关于').click();
    await vi.waitFor(() => expect(card('关于')).toBeDefined(), { timeout: 10_000 });
    card('关于')!.querySelector<HTMLButtonElement>('.about-github')!.click();
    await ready();
    expect(open).toHaveBeenCalledWith(authorProfileUrl, '_blank', 'noopener,noreferrer');
    expect(location.href).toBe(before);
    open.mockRestore();
  });
});

describe('the open chooser', () => {
  const chooserButton = (text: string) =>
    [...document.querySelectorAll<HTMLButtonElement>('.n-dialog .modal-actions button')].find((b) => b.textContent?.trim() === text)!;

  it.each([['打开文件'], ['打开文件夹']])('closes on %s with a cancelled dialog and changes nothing else', async (choice) => {
    const { wrapper, editor } = await startWorkspace();
    rail('打开').click();
    await vi.waitFor(() => expect(document.querySelector('.n-dialog .modal-actions')).not.toBeNull(), { timeout: 10_000 });
    bridge.queueAnswer(OPEN_DIALOG, null);
    chooserButton(choice).click();
    await ready();
    expect(wrapper.findComponent(OpenChooserDialog).props('show')).toBe(false);
    expect(editor.tabs.map((tab) => tab.filePath)).toEqual([null]);
    expect(editor.settings.folderPath).toBe('');
    expect(document.querySelector('.outline-panel')).not.toBeNull();
  });
});
