// The whole workspace mounted in the page as the application shows it, over the fake shell; each test's
// clean-up unmounts it, removes the fake bridge and empties the page.
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach } from 'vitest';
import { h } from 'vue';
import { createMessageService } from '../i18n';
import { useEditorStore } from '../store/editor';
import AppProviders from '../workbench/AppProviders.vue';
import EditorWorkspace from '../workbench/EditorWorkspace.vue';
import { installFakeBridge, settle, type FakeBridge } from './fakeBridge';

/** The current test's fake bridge. */
export let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;

/** Registers the suite's per-test set-up and clean-up. */
export function useMountedWorkspace(): void {
  beforeEach(() => {
    localStorage.clear();
    bridge = installFakeBridge();
  });

  afterEach(() => {
    wrapper?.unmount();
    wrapper = undefined;
    bridge.dispose();
    document.body.innerHTML = '';
  });
}

/** Mounts the workspace in the light theme and waits for its start-up; answers it and the store. */
export async function startWorkspace() {
  setActivePinia(createPinia());
  const app = { render: () => h(AppProviders, { dark: false }, () => h(EditorWorkspace)) };
  wrapper = mount(app, { global: { plugins: [createMessageService()] }, attachTo: document.body });
  await flushPromises();
  await settle();
  return { wrapper, editor: useEditorStore() };
}
