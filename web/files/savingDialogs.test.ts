import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import SaveFailureDialog from './SaveFailureDialog.vue';
import UnsavedChangesDialog from './UnsavedChangesDialog.vue';

// The dialogs render into the document body, outside their own element; an earlier one may still be
// leaving, so each is found by its title.
const dialog = (title: string) =>
  [...document.querySelectorAll('.n-dialog')].find((d) => d.querySelector('.n-dialog__title')?.textContent === title)!;
const buttons = (title: string) => [...dialog(title).querySelectorAll<HTMLButtonElement>('.n-dialog__action button')];
const pressEscape = () =>
  document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true }));

describe('the save-failure dialog', () => {
  it('shows its texts and the detail, and each button asks for its own action', async () => {
    const wrapper = mount(SaveFailureDialog, { props: { show: true, detail: '/d/a.md\ndisk full' }, attachTo: document.body });
    await nextTick();
    expect(dialog('文件无法保存').querySelector('.recovery-detail')!.textContent).toBe('/d/a.md\ndisk full');
    expect(buttons('文件无法保存').map((button) => button.textContent!.trim())).toEqual(['稍后处理', '重试', '另存为']);
    for (const button of buttons('文件无法保存')) button.click();
    expect([wrapper.emitted('later'), wrapper.emitted('retry'), wrapper.emitted('saveAs')]).toEqual([[[]], [[]], [[]]]);
    expect(wrapper.emitted('update:show')).toBeUndefined();

    pressEscape();
    expect(wrapper.emitted('update:show')).toEqual([[false]]);
    wrapper.unmount();
  });
});

describe('the unsaved-changes dialog', () => {
  it('offers 取消, 放弃保存 and 保存; Escape counts as 取消', async () => {
    const wrapper = mount(UnsavedChangesDialog, { props: { show: true }, attachTo: document.body });
    await nextTick();
    const [cancel, discard, save] = buttons('未保存的更改');
    expect([cancel, discard, save].map((button) => button!.textContent!.trim())).toEqual(['取消', '放弃保存', '保存']);
    save!.click();
    discard!.click();
    expect(wrapper.emitted('save')).toHaveLength(1);
    expect(wrapper.emitted('discard')).toHaveLength(1);
    expect(wrapper.emitted('cancel')).toBeUndefined();

    pressEscape();
    expect(wrapper.emitted('cancel')).toHaveLength(1);
    cancel!.click();
    expect(wrapper.emitted('cancel')).toHaveLength(2);
    wrapper.unmount();
  });
});
