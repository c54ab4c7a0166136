import { mount, type VueWrapper } from '@vue/test-utils';
import { NMessageProvider } from 'naive-ui';
import { describe, expect, it, vi } from 'vitest';
import { h } from 'vue';
import EditorToolbar from './EditorToolbar.vue';

// Inside a message provider, as in the workbench: the lazily loaded picker reports through it.
function mountToolbar(canUndo = false, canRedo = false): VueWrapper {
  const host = mount({ render: () => h(NMessageProvider, () => h(EditorToolbar, { canUndo, canRedo })) }, { attachTo: document.body });
  const toolbar = host.findComponent(EditorToolbar) as VueWrapper;
  return Object.assign(toolbar, { unmount: () => host.unmount() });
}

/** The picker's code arrives with its first opening (an import that a loaded machine may hold for seconds). */
const pickerItems = (toolbar: VueWrapper) =>
  vi.waitFor(
    () => {
      const items = toolbar.findAll('.emoji-item');
      expect(items.length).toBeGreaterThan(0);
      return items;
    },
    { timeout: 10_000 },
  );

describe('the editor toolbar', () => {
  it('shows its buttons in four groups, then the emoji toggle and find', () => {
    const toolbar = mountToolbar();
    const groups = toolbar.findAll('.toolbar-group').map((group) => group.findAll('button').map((b) => b.attributes('aria-label')));
    expect(groups.map((group) => group.length)).toEqual([3, 8, 8, 8]);
    expect(groups[0]).toEqual(['撤销 Ctrl/Cmd+Z', '重做 Ctrl/Cmd+Shift+Z', '清除格式']);
    expect(groups[3]).toContain('本地图片');
    const all = toolbar.findAll('button').map((b) => b.attributes('aria-label'));
    expect(all).toHaveLength(29);
    expect(all.slice(27)).toEqual(['插入 Emoji', '查找与替换 Ctrl+F']);
    const children = [...toolbar.element.children].map((child) => child.className);
    expect(children).toEqual([...Array(4).fill('toolbar-group'), 'toolbar-spacer', 'toolbar-emoji-wrapper', 'icon-button']);
    toolbar.unmount();
  });

  it.each([
    [false, false, [true, true]],
    [true, false, [false, true]],
    [false, true, [true, false]],
  ])('with canUndo %s and canRedo %s disables undo and redo as %j', (canUndo, canRedo, disabled) => {
    const toolbar = mountToolbar(canUndo, canRedo);
    const [undo, redo, clear] = toolbar.findAll('.toolbar-group')[0]!.findAll('button');
    expect([undo!.element.disabled, redo!.element.disabled]).toEqual(disabled);
    expect(clear!.element.disabled).toBe(false);
    toolbar.unmount();
  });

  it('sends commands, and the image and find requests as events of their own', async () => {
    const toolbar = mountToolbar(true, true);
    const byLabel = (label: string) => toolbar.find(`button[aria-label="${label}"]`);
    for (const label of ['撤销 Ctrl/Cmd+Z', '标题', '加粗 Ctrl+B', '减少缩进', 'Mermaid 图表']) await byLabel(label).trigger('click');
    await byLabel('本地图片').trigger('click');
    await byLabel('查找与替换 Ctrl+F').trigger('click');
    expect(toolbar.emitted('command')).toEqual([['undo'], ['heading'], ['bold'], ['outdent'], ['mermaid']]);
    expect(toolbar.emitted('image')).toHaveLength(1);
    expect(toolbar.emitted('find')).toHaveLength(1);
    toolbar.unmount();
  });

  it('keeps every press from taking the focus, inside the picker as well', async () => {
    const toolbar = mountToolbar();
    const press = (element: Element) => {
      const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
      element.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(press(toolbar.find('button[aria-label="加粗 Ctrl+B"]').element)).toBe(true);
    await toolbar.find('button[aria-label="插入 Emoji"]').trigger('click');
    expect(press((await pickerItems(toolbar))[0]!.element)).toBe(true);
    toolbar.unmount();
  });

  it('opens the picker with its 30 emoji, and choosing one closes it and sends it', async () => {
    const toolbar = mountToolbar();
    const toggle = toolbar.find('button[aria-label="插入 Emoji"]');
    expect(toolbar.find('.emoji-picker').exists()).toBe(false);
    await toggle.trigger('click');
    expect(toggle.classes()).toContain('active');
    const items = await pickerItems(toolbar);
    expect(items).toHaveLength(30);
    expect(items.every((item) => item.attributes('type') === 'button')).toBe(true);
    await items[29]!.trigger('click');
    expect(toolbar.emitted('command')).toEqual([['emoji:\u{1F3F7}\u{FE0F}']]);
    expect(toolbar.find('.emoji-picker').exists()).toBe(false);
    expect(toggle.classes()).not.toContain('active');
    // the toggle closes it too
    await toggle.trigger('click');
    await toggle.trigger('click');
    expect(toolbar.find('.emoji-picker').exists()).toBe(false);
    toolbar.unmount();
  });
});
