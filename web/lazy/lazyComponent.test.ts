import { flushPromises, mount } from '@vue/test-utils';
import { NMessageProvider } from 'naive-ui';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick, ref } from 'vue';
import { lazyComponent, lazyDialog } from './lazyComponent';
import { loadFailureText, loadLazily } from './loadLazily';

const Shown = defineComponent({
  props: { show: Boolean, label: { type: String, default: '' } },
  emits: ['pick'],
  setup(props, { emit, slots }) {
    return () => h('div', { class: 'loaded', onClick: () => emit('pick', props.label) }, [props.label, slots.default?.()]);
  },
});

/** A loader that fails `failures` times with `reason`, then gives `Shown`. */
function flakyLoader(failures: number, reason: unknown = new TypeError('Failed to fetch dynamically imported module')) {
  return vi.fn(async () => {
    if (failures-- > 0) throw reason;
    return { default: Shown };
  });
}

function mountHost(render: () => ReturnType<typeof h>) {
  return mount({ render: () => h(NMessageProvider, render) }, { attachTo: document.body });
}

const shownMessages = () => [...document.querySelectorAll('.n-message__content')].map((element) => element.textContent);

afterEach(() => {
  document.body.innerHTML = '';
});

describe('loadLazily', () => {
  it.each([
    [new TypeError('Importing a module script failed.'), '导出对话框加载失败：Importing a module script failed.'],
    ['offline', '导出对话框加载失败：offline'],
  ])('turns the failure %s into the user-facing message', async (reason, text) => {
    expect(loadFailureText('导出对话框', reason)).toBe(text);
    await expect(loadLazily('导出对话框', () => Promise.reject(reason))).rejects.toThrow(text);
  });

  it('gives the loaded module and tries again on the next call', async () => {
    const load = flakyLoader(1);
    await expect(loadLazily('x', load)).rejects.toThrow('x加载失败：');
    await expect(loadLazily('x', load)).resolves.toEqual({ default: Shown });
    expect(load).toHaveBeenCalledTimes(2);
  });
});

describe('a lazily loaded dialog', () => {
  it('loads nothing while it was never shown, then passes attributes, listeners and slots through', async () => {
    const load = flakyLoader(0);
    const Dialog = lazyDialog('测试对话框', load);
    const show = ref(false);
    const picked: string[] = [];
    const host = mountHost(() => h(Dialog, { show: show.value, label: 'A', onPick: (label: string) => picked.push(label) }, () => 'slot'));
    await flushPromises();
    expect(load).not.toHaveBeenCalled();
    expect(host.find('.loaded').exists()).toBe(false);

    show.value = true;
    await vi.waitFor(() => expect(host.find('.loaded').exists()).toBe(true));
    expect(host.find('.loaded').text()).toBe('Aslot');
    await host.find('.loaded').trigger('click');
    expect(picked).toEqual(['A']);
    // closing keeps it mounted, so the dialog can animate its own closing
    show.value = false;
    await nextTick();
    expect(host.find('.loaded').exists()).toBe(true);
    expect(load).toHaveBeenCalledTimes(1);
    host.unmount();
  });

  it('reports a failed load, lets the host undo the request, and loads again at the next showing', async () => {
    const load = flakyLoader(1);
    const Dialog = lazyDialog('测试对话框', load);
    const show = ref(true);
    const failed = vi.fn(() => {
      show.value = false;
    });
    const host = mountHost(() => h(Dialog, { show: show.value, onLoadFailed: failed }));
    await vi.waitFor(() => expect(failed).toHaveBeenCalledTimes(1));
    await vi.waitFor(() => expect(shownMessages()).toEqual(['测试对话框加载失败：Failed to fetch dynamically imported module']));
    expect(host.find('.loaded').exists()).toBe(false);

    show.value = true;
    await vi.waitFor(() => expect(host.find('.loaded').exists()).toBe(true));
    expect(load).toHaveBeenCalledTimes(2);
    expect(failed).toHaveBeenCalledTimes(1);
    host.unmount();
  });

  it('mounts by a test of its own when its showing is not a show attribute', async () => {
    const load = flakyLoader(0);
    const Dialog = lazyDialog('测试对话框', load, (attrs) => attrs.label !== '');
    const label = ref('');
    const host = mountHost(() => h(Dialog, { label: label.value }));
    await flushPromises();
    expect(load).not.toHaveBeenCalled();
    label.value = 'conflict';
    await vi.waitFor(() => expect(host.find('.loaded').text()).toBe('conflict'));
    host.unmount();
  });
});

describe('a lazily loaded component', () => {
  it('loads with its first mount and, failing, renders nothing until the host mounts it anew', async () => {
    const load = flakyLoader(1, new Error('chunk missing'));
    const Picker = lazyComponent('Emoji 选择器', load);
    const open = ref(true);
    const host = mountHost(() => (open.value ? h(Picker, { label: 'B', onLoadFailed: () => (open.value = false) }) : h('span')));
    await vi.waitFor(() => expect(shownMessages()).toEqual(['Emoji 选择器加载失败：chunk missing']));
    expect(open.value).toBe(false);
    open.value = true;
    await vi.waitFor(() => expect(host.find('.loaded').text()).toBe('B'));
    host.unmount();
  });
});
