import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { h, nextTick } from 'vue';
import MarkdownPreview from '../editors/preview/MarkdownPreview.vue';
import { createMessageService } from '../i18n';
import { useEditorStore } from '../store/editor';
import { WEB_STATE_KEY } from '../store/webStateService';
import AppProviders from './AppProviders.vue';
import EditorWorkspace from './EditorWorkspace.vue';

let wrapper: VueWrapper | undefined;

/** The workspace in browser mode over local storage holding `stored`, started and settled. */
async function startWorkspace(stored: Record<string, unknown> = {}) {
  localStorage.setItem(WEB_STATE_KEY, JSON.stringify(stored));
  const pinia = createPinia();
  setActivePinia(pinia);
  // Inside the providers, as App renders it: the workspace's flows show messages through them.
  const app = { render: () => h(AppProviders, { dark: false }, () => h(EditorWorkspace)) };
  wrapper = mount(app, { global: { plugins: [pinia, createMessageService()] }, attachTo: document.body });
  await flushPromises();
  return { wrapper, editor: useEditorStore() };
}

function storedSettings(): Record<string, unknown> {
  return JSON.parse(localStorage.getItem(WEB_STATE_KEY) ?? '{}').settings ?? {};
}

const text = (w: VueWrapper, selector: string) => w.find(selector).text();
const saveButton = (w: VueWrapper) => w.findAll('.topbar-actions button').find((button) => /保存|Save$/.test(button.text()) && !button.classes('wide-action'));

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
});

describe('the top bar, tab bar and status bar', () => {
  it('show an untitled tab as not written, with the Save button and its name as the tab title', async () => {
    const { wrapper } = await startWorkspace();
    expect(wrapper.find('.save-state').classes()).toEqual(['save-state', 'idle']);
    expect(text(wrapper, '.save-state')).toBe('尚未写入文件');
    expect(saveButton(wrapper)?.text()).toBe('保存');
    expect(wrapper.find('.document-tab.active .tab-main').attributes('title')).toBe('未命名文档.md');
    expect(wrapper.findAll('.statusbar > span').map((span) => span.text())).toEqual(['尚未保存到文件', expect.stringMatching(/^\d+ 字$/), 'UTF-8']);
  });

  it('show a file-backed tab as saved until it is edited, without a Save button, its path as title and in the status bar', async () => {
    const { wrapper, editor } = await startWorkspace();
    await editor.loadDocument('/docs/plan.md', 'plan.md', 'A');
    await nextTick();
    expect(wrapper.find('.save-state').classes()).toEqual(['save-state', 'saved']);
    expect(text(wrapper, '.save-state')).toBe('已自动保存');
    expect(saveButton(wrapper)).toBeUndefined();
    const active = wrapper.find('.document-tab.active');
    expect(active.attributes('aria-selected')).toBe('true');
    expect(active.find('.tab-main').attributes('title')).toBe('/docs/plan.md');
    expect(active.find('.tab-dirty').exists()).toBe(false);
    expect(text(wrapper, '.statusbar > span')).toBe('/docs/plan.md');

    editor.updateContent('AB');
    await nextTick();
    expect(wrapper.find('.save-state').classes()).toContain('saving');
    expect(text(wrapper, '.save-state')).toBe('正在自动保存');
    expect(active.find('.tab-dirty').attributes('aria-label')).toBe('未保存');
  });

  it('activate a tab by its button, open a new one, and keep a close click from activating', async () => {
    const { wrapper, editor } = await startWorkspace();
    const welcome = editor.activeTabId;
    await wrapper.find('.tab-new').trigger('click');
    expect(editor.tabs).toHaveLength(2);
    const created = editor.activeTabId;
    expect(created).not.toBe(welcome);

    const tabs = wrapper.findAll('.document-tab');
    expect(tabs.map((tab) => tab.attributes('aria-selected'))).toEqual(['false', 'true']);
    expect(tabs[0]!.find('.tab-close').attributes('aria-label')).toBe('关闭 未命名文档.md');
    await tabs[0]!.find('.tab-main').trigger('click');
    expect(editor.activeTabId).toBe(welcome);
    // The close button of a clean background tab closes it at once, and the active tab stays active.
    await wrapper.find('.tab-new').trigger('click');
    await wrapper.findAll('.document-tab')[0]!.find('.tab-main').trigger('click');
    await wrapper.findAll('.document-tab')[1]!.find('.tab-close').trigger('click');
    expect(editor.tabs.map((tab) => tab.id)).not.toContain(created);
    expect(editor.activeTabId).toBe(welcome);
  });

  it('disable the Save button while the file name is blank and rename the tab with every input', async () => {
    const { wrapper, editor } = await startWorkspace();
    const field = wrapper.find('.filename-input');
    await field.setValue('  ');
    expect(saveButton(wrapper)?.attributes('disabled')).toBeDefined();
    await field.setValue('计');
    expect(editor.filename).toBe('计');
    expect(saveButton(wrapper)?.attributes('disabled')).toBeUndefined();
    expect(text(wrapper, '.document-tab.active .tab-main span')).toBe('计');
  });

  it('switch the layout, show it as active and store it', async () => {
    const { wrapper, editor } = await startWorkspace();
    const buttons = wrapper.findAll('.layout-switcher .icon-button');
    expect(buttons.map((button) => button.attributes('aria-label'))).toEqual(['仅显示编辑器', '编辑器与预览分屏', '仅显示预览']);
    expect(buttons.map((button) => button.classes('active'))).toEqual([false, true, false]);
    await buttons[0]!.trigger('click');
    await flushPromises();
    expect(editor.settings.layout).toBe('edit');
    expect(wrapper.find('.editor-workspace').classes()).toContain('layout-edit');
    expect(buttons.map((button) => button.classes('active'))).toEqual([true, false, false]);
    expect(storedSettings().layout).toBe('edit');
  });

  it('carry the reading settings into the editing area as CSS variables', async () => {
    const { wrapper, editor } = await startWorkspace({ settings: { splitRatio: 47.5, fontSize: 18, readingWidth: 900 } });
    const style = () => wrapper.find('.editor-workspace').attributes('style');
    expect(style()).toBe('--editor-ratio: 47.5%; --reading-font: 18px; --reading-width: 900px;');
    await editor.setFontSize(30);
    await nextTick();
    expect(style()).toContain('--reading-font: 24px;');
  });

  it('store the sync-scroll switch', async () => {
    const { wrapper, editor } = await startWorkspace();
    await wrapper.find('.statusbar .n-switch').trigger('click');
    await flushPromises();
    expect(editor.settings.syncScroll).toBe(false);
    expect(storedSettings().syncScroll).toBe(false);
  });
});

describe('the language of the workspace', () => {
  it('takes the stored locale once the settings are loaded; fixed texts stay Chinese', async () => {
    const { wrapper } = await startWorkspace({ settings: { locale: 'en-US' } });
    expect(wrapper.findAll('.wide-action').map((button) => button.text())).toEqual(['Open', 'Import', 'Export', 'Save as']);
    expect(saveButton(wrapper)?.text()).toBe('Save');
    expect(text(wrapper, '.save-state')).toBe('Not written to file');
    expect(wrapper.findAll('.statusbar > *').map((item) => item.text())).toEqual([
      'Not saved to a file',
      expect.stringMatching(/^\d+ chars$/),
      'UTF-8',
      'Sync scrolling',
      'System fullscreen',
    ]);
    expect(wrapper.find('.filename-input').attributes('aria-label')).toBe('文件名');
    expect(wrapper.find('.tab-new').attributes('title')).toBe('新建文档');
  });

  it('switches at once when the setting changes', async () => {
    const { wrapper, editor } = await startWorkspace();
    expect(text(wrapper, '.statusbar > button')).toBe('系统全屏');
    await editor.setLocale('en-US');
    await nextTick();
    expect(text(wrapper, '.statusbar > button')).toBe('System fullscreen');
  });
});

describe('page full screen', () => {
  it('sets the shell class and shows the exit button, which clears it', async () => {
    const { wrapper } = await startWorkspace();
    await wrapper.find('[aria-label="页面全屏"]').trigger('click');
    expect(wrapper.find('.app-shell').classes()).toContain('page-fullscreen');
    await wrapper.find('.fullscreen-exit [aria-label="退出页面全屏"]').trigger('click');
    expect(wrapper.find('.app-shell').classes()).not.toContain('page-fullscreen');
    expect(wrapper.find('.fullscreen-exit').exists()).toBe(false);
  });
});

describe('the live preview in the workspace', () => {
  it('shows in the split and preview layouts, keyed by the tab, editable with the toolbar while preview editing is on', async () => {
    const { wrapper, editor } = await startWorkspace();
    const preview = () => wrapper.findComponent(MarkdownPreview);
    expect(preview().exists()).toBe(true);
    expect(preview().vm.$.vnode.key).toBe(`preview-${editor.activeTabId}`);
    await editor.setLayout('edit');
    await nextTick();
    expect(preview().exists()).toBe(false);
    await editor.setLayout('preview');
    await nextTick();
    expect(preview().find('article').attributes('contenteditable')).toBe('false');
    expect(preview().find('.editor-toolbar').exists()).toBe(false);

    await wrapper.find('.topbar button[aria-label="预览区编辑"]').trigger('click');
    expect(preview().find('article').attributes('contenteditable')).toBe('true');
    expect(preview().find('.editor-toolbar').exists()).toBe(true);
    expect(preview().find('.edit-badge').text()).toBe('可编辑');
  });

  it('hands its text to the store and its undo and redo to the store’s history', async () => {
    const { wrapper, editor } = await startWorkspace();
    const before = editor.content;
    const preview = wrapper.findComponent(MarkdownPreview);
    preview.vm.$emit('updateContent', 'edited in place', true);
    expect(editor.content).toBe('edited in place');
    preview.vm.$emit('toolbarCommand', 'undo');
    expect(editor.content).toBe(before);
    preview.vm.$emit('toolbarCommand', 'redo');
    expect(editor.content).toBe('edited in place');
  });
});
