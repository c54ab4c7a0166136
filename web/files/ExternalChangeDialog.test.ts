import { mount } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import ExternalChangeDialog from './ExternalChangeDialog.vue';

// The dialog renders into the document body, outside its own element.
const card = () => document.querySelector<HTMLElement>('.n-card.medium-modal');
const buttonsIn = (selector: string) => [...card()!.querySelectorAll<HTMLButtonElement>(`${selector} button`)];

const conflict = { id: 'tab-1-0', path: '/d/a.md', content: 'theirs\nline two' };

let unmount: (() => void) | undefined;

afterEach(() => {
  unmount?.();
  unmount = undefined;
});

async function open(props: { conflict: typeof conflict | undefined; currentText: string; showComparison: boolean }) {
  const wrapper = mount(ExternalChangeDialog, { props, attachTo: document.body });
  unmount = () => wrapper.unmount();
  await nextTick();
  return wrapper;
}

describe('the external-change dialog', () => {
  it('shows its texts and the path, and its three choices in order, each asking for its own action', async () => {
    const wrapper = await open({ conflict, currentText: 'mine', showComparison: false });
    expect(card()!.querySelector('.n-card-header__main')!.textContent).toBe('文件已被外部修改');
    expect([...card()!.querySelectorAll('.n-card-content > p')].map((p) => p.textContent)).toEqual([
      '检测到磁盘文件已被其他程序修改：',
      '/d/a.md',
      '重新加载会放弃当前标签页的未保存内容；保留当前内容会在下一次自动保存时覆盖磁盘文件。',
    ]);
    expect(card()!.querySelector('.recovery-detail')!.textContent).toBe('/d/a.md');
    expect(card()!.querySelector('.conflict-comparison')).toBeNull();
    const choices = buttonsIn('.modal-actions');
    expect(choices.map((button) => button.textContent!.trim())).toEqual(['两份都保留', '保留当前内容', '重新加载']);
    expect(choices[2]!.classList).toContain('n-button--primary-type');
    for (const button of choices) button.click();
    expect([wrapper.emitted('keepBoth'), wrapper.emitted('keepCurrent'), wrapper.emitted('reload')]).toEqual([[[]], [[]], [[]]]);
  });

  it('has no close button: only a choice ends the conflict it shows', async () => {
    await open({ conflict, currentText: 'mine', showComparison: false });
    expect(card()!.querySelector('.n-base-close')).toBeNull();
  });

  it('"对比内容" switches the comparison of the edited and the disk text', async () => {
    const wrapper = await open({ conflict, currentText: 'mine', showComparison: false });
    card()!.querySelector<HTMLButtonElement>('.comparison-toggle')!.click();
    expect(wrapper.emitted('update:showComparison')).toEqual([[true]]);
    await wrapper.setProps({ showComparison: true });
    const sections = [...card()!.querySelectorAll('.conflict-comparison section')];
    expect(sections.map((section) => [section.querySelector('h4')!.textContent, section.querySelector('pre')!.textContent])).toEqual([
      ['当前编辑', 'mine'],
      ['磁盘内容', 'theirs\nline two'],
    ]);
    card()!.querySelector<HTMLButtonElement>('.comparison-toggle')!.click();
    expect(wrapper.emitted('update:showComparison')).toEqual([[true], [false]]);
  });

  it('is shown exactly while there is a conflict', async () => {
    const wrapper = await open({ conflict: undefined, currentText: '', showComparison: false });
    expect(card()).toBeNull();
    await wrapper.setProps({ conflict });
    expect(card()).not.toBeNull();
  });
});
