import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { createPinia, setActivePinia, type Pinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import App from './App.vue';
import { createMessageService } from './i18n';
import { useEditorStore } from './store/editor';
import { WEB_STATE_KEY } from './store/webStateService';

/** A colour-scheme query the test switches; it counts its listeners. */
function fakeColorScheme(dark: boolean) {
  const listeners = new Set<(event: { matches: boolean }) => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_type: string, listener: (event: { matches: boolean }) => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: (event: { matches: boolean }) => void) => listeners.delete(listener),
  };
  // Other queries (the source editor's print query) never match and never change.
  const inert = { matches: false, addEventListener: () => undefined, removeEventListener: () => undefined };
  vi.stubGlobal('matchMedia', (text: string) => (text === '(prefers-color-scheme: dark)' ? query : inert));
  return {
    listeners,
    switchTo(value: boolean) {
      dark = value;
      for (const listener of listeners) listener({ matches: value });
    },
  };
}

let wrapper: VueWrapper | undefined;
let pinia: Pinia;

function mountApp() {
  pinia = createPinia();
  setActivePinia(pinia);
  wrapper = mount(App, { global: { plugins: [pinia, createMessageService()] }, attachTo: document.body });
  return { wrapper, editor: useEditorStore() };
}

const themed = () => document.querySelector('.theme-dark') !== null;
/** The classes of the element that wraps the workspace: "theme-dark" alone, or none. */
const wrapperClass = () => [...document.querySelector('.app-shell')!.parentElement!.classList].join(' ');

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('the look', () => {
  it('follows the system while the theme is "system", without touching the setting', async () => {
    const scheme = fakeColorScheme(false);
    const { editor } = mountApp();
    await flushPromises();
    expect(wrapperClass()).toBe('');
    scheme.switchTo(true);
    await nextTick();
    expect(wrapperClass()).toBe('theme-dark');
    scheme.switchTo(false);
    await nextTick();
    expect(wrapperClass()).toBe('');
    expect(editor.settings.theme).toBe('system');
  });

  it.each([
    { theme: 'dark', systemDark: false, dark: true },
    { theme: 'light', systemDark: true, dark: false },
    { theme: 'sepia', systemDark: true, dark: false },
  ])('is dark=$dark for the stored theme $theme while the system is dark=$systemDark', async ({ theme, systemDark, dark }) => {
    fakeColorScheme(systemDark);
    localStorage.setItem(WEB_STATE_KEY, JSON.stringify({ settings: { theme } }));
    mountApp();
    // the start-up screen already follows the system before the stored theme arrives
    expect(themed()).toBe(systemDark);
    await flushPromises();
    expect(themed()).toBe(dark);
  });

  it('stops listening to the system when it goes away', async () => {
    const scheme = fakeColorScheme(false);
    mountApp();
    await flushPromises();
    expect(scheme.listeners.size).toBe(1);
    wrapper!.unmount();
    wrapper = undefined;
    expect(scheme.listeners.size).toBe(0);
  });
});

describe('the screens', () => {
  beforeEach(() => {
    fakeColorScheme(false);
  });

  it('shows the start-up screen until the local data is loaded, then the workbench', async () => {
    const { wrapper } = mountApp();
    expect(wrapper.find('.startup-state').text()).toBe('正在打开本地工作区');
    expect(wrapper.find('.startup-state .loading-ring').exists()).toBe(true);
    await flushPromises();
    expect(wrapper.find('.startup-state').exists()).toBe(false);
    expect(wrapper.findAll('.app-shell > :is(header, div, footer)').map((row) => row.classes()[0])).toEqual([
      'topbar',
      'document-tabs',
      'workbench',
      'statusbar',
    ]);
  });

  it('shows a failed start with its message, and 重试 loads again and nothing else', async () => {
    const refusal = vi.spyOn(localStorage, 'getItem').mockImplementation(() => {
      throw new Error('storage refused');
    });
    const { wrapper, editor } = mountApp();
    const initialize = vi.spyOn(editor, 'initialize');
    await flushPromises();
    const screen = wrapper.find('.startup-state.error-state');
    expect(screen.find('strong').text()).toBe('本地数据初始化失败');
    expect(screen.find(':scope > span').text()).toBe('storage refused');

    refusal.mockRestore();
    await screen.find('button').trigger('click');
    expect(initialize).toHaveBeenCalledTimes(1);
    await nextTick();
    expect(wrapper.find('.error-state').exists()).toBe(false);
    await flushPromises();
    expect(wrapper.find('.topbar').exists()).toBe(true);
  });
});
