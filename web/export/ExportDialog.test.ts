// The export dialog in the whole workspace over the fake shell: loaded on first use, its two selects,
// its buttons while an export runs, and the Markdown export through it.
import { flushPromises } from '@vue/test-utils';
import { describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { settle } from '../tests/fakeBridge';
import { bridge, startWorkspace, useMountedWorkspace } from '../tests/mountedWorkspace';

useMountedWorkspace();

async function ready(): Promise<void> {
  for (let round = 0; round < 3; round++) {
    await flushPromises();
    await settle();
    await nextTick();
  }
}

const dialog = () => document.querySelector<HTMLElement>('.n-card.compact-modal');
const labels = () => [...dialog()!.querySelectorAll('.form-stack > label')].map((label) => label.firstChild!.textContent!.trim());
const buttons = () => [...dialog()!.querySelectorAll<HTMLButtonElement>('.modal-actions button')];
const button = (text: string) => buttons().find((candidate) => candidate.textContent!.trim() === text)!;
const formatSelect = () => dialog()!.querySelectorAll<HTMLElement>('.form-stack .n-base-selection')[0]!;
const messageTexts = () => [...document.querySelectorAll('.n-message__content')].map((m) => m.textContent);

async function openExportDialog(): Promise<void> {
  const exportButton = [...document.querySelectorAll<HTMLButtonElement>('.topbar-actions .wide-action')].find(
    (candidate) => candidate.textContent!.trim() === '导出',
  )!;
  exportButton.click();
  // The dialog's code loads on first use.
  await vi.waitFor(() => expect(dialog()).not.toBeNull(), { timeout: 20_000 });
  await ready();
}

/** Opens the select and picks the option with `label`. */
async function choose(select: HTMLElement, label: string): Promise<void> {
  select.click();
  await ready();
  const option = [...document.querySelectorAll<HTMLElement>('.n-base-select-option')].find(
    (candidate) => candidate.textContent!.trim() === label,
  );
  expect(option, `option ${label}`).toBeDefined();
  option!.click();
  await ready();
}

// The first test loads the dialog's code, which a loaded machine takes its time over.
describe('the export dialog', { timeout: 30_000 }, () => {
  it('is not in the page until the Export button shows it, titled 导出文档, with 格式 and the buttons', async () => {
    await startWorkspace();
    expect(dialog()).toBeNull();
    await openExportDialog();
    expect(dialog()!.querySelector('.n-card-header__main')!.textContent).toBe('导出文档');
    expect(labels()).toEqual(['格式']);
    expect(formatSelect().textContent).toContain('HTML (.html)');
    expect(buttons().map((b) => b.textContent!.trim())).toEqual(['取消', '导出']);
    expect(button('导出').classList).toContain('n-button--primary-type');
  });

  it('lists the six formats, shows 图片比例 only for png and offers the earlier preset again', async () => {
    await startWorkspace();
    await openExportDialog();
    formatSelect().click();
    await ready();
    expect([...document.querySelectorAll('.n-base-select-option')].map((option) => option.textContent!.trim())).toEqual([
      'HTML (.html)',
      'Word (.doc)',
      'PDF（图片版）',
      '打印 / PDF（文字版）',
      '图片 (.png)',
      'Markdown (.md)',
    ]);
    await choose(formatSelect(), '图片 (.png)');
    expect(labels()).toEqual(['格式', '图片比例']);
    const ratioSelect = () => dialog()!.querySelectorAll<HTMLElement>('.form-stack .n-base-selection')[1]!;
    expect(ratioSelect().textContent).toContain('长图自适应');
    await choose(ratioSelect(), '16:9 横图');
    await choose(formatSelect(), 'Word (.doc)');
    expect(labels()).toEqual(['格式']);
    // Closed with 取消 and shown again: nothing was reset.
    button('取消').click();
    await ready();
    expect(dialog()).toBeNull();
    await openExportDialog();
    await choose(formatSelect(), '图片 (.png)');
    expect(ratioSelect().textContent).toContain('16:9 横图');
  });

  it('closes on Escape', async () => {
    await startWorkspace();
    await openExportDialog();
    expect(dialog()).not.toBeNull();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true }));
    await ready();
    expect(dialog()).toBeNull();
  });

  it('while exporting disables the format only and keeps Export loading; the Markdown is written as the tab holds it', async () => {
    const { editor } = await startWorkspace();
    editor.updateContent('# 标题\n\ntext\r\n');
    await openExportDialog();
    await choose(formatSelect(), 'Markdown (.md)');
    bridge.disk.addFolder('/out');
    bridge.hold('plugin:dialog|save');
    bridge.queueAnswer('plugin:dialog|save', '/out/a');
    button('导出').click();
    await ready();
    expect(formatSelect().classList).toContain('n-base-selection--disabled');
    expect(button('导出').classList).toContain('n-button--loading');
    // A second press does nothing: one save dialog.
    button('导出').click();
    await ready();
    expect(bridge.held()).toHaveLength(1);
    bridge.nextHeld().release();
    await ready();
    expect(bridge.disk.text('/out/a.md')).toBe('# 标题\n\ntext\r\n');
    expect(messageTexts()).toEqual(['导出完成']);
    expect(dialog()).toBeNull();
  });
});
