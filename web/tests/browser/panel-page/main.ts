// A test-only page: the folder panel alone, inside the application's providers and theme, with its
// properties set from the window by the browser tests and the folder benchmark.
import { createApp, defineComponent, h, reactive } from 'vue';
import { createMessageService } from '../../../i18n';
import AppProviders from '../../../workbench/AppProviders.vue';
import FilePanel from '../../../workbench/FilePanel.vue';
import '../../../styles/global.css';

export interface PanelHarness {
  show(folder: string, files: string[], activePath?: string | null): void;
  setDark(dark: boolean): void;
  opened: string[];
}

declare global {
  interface Window {
    panelHarness: PanelHarness;
  }
}

const state = reactive({ folder: '', files: [] as string[], activePath: null as string | null, dark: false });
const opened: string[] = [];
window.panelHarness = {
  show(folder, files, activePath = null) {
    Object.assign(state, { folder, files, activePath });
  },
  setDark: (dark) => (state.dark = dark),
  opened,
};

const Harness = defineComponent(() => () =>
  h(AppProviders, { dark: state.dark }, () =>
    h('div', { class: state.dark ? 'workbench theme-dark' : 'workbench', style: { display: 'flex', height: '100vh' } }, [
      h(FilePanel, {
        folder: state.folder,
        files: state.files,
        unreadableFolders: [],
        activePath: state.activePath,
        loading: false,
        error: '',
        onOpen: (path: string) => {
          opened.push(path);
          state.activePath = path;
        },
      }),
    ]),
  ),
);

createApp(Harness).use(createMessageService()).mount('#app');
