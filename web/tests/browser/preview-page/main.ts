// A test-only page: the live preview alone, wired to the real store the way the workbench wires
// it, with a handle on the window for the browser tests and the preview benchmark.
import { NMessageProvider } from 'naive-ui';
import { createPinia } from 'pinia';
import { createApp, defineComponent, h, ref } from 'vue';
// The source editor's stylesheet holds the grid rule that both panes share.
import '../../../editors/source/EditorPane.vue';
import MarkdownPreview from '../../../editors/preview/MarkdownPreview.vue';
import { renderBlocks, wrappersHtml } from '../../../markdown/blocks';
import { findRangesInDom } from '../../../markdown/find';
import { useEditorStore } from '../../../store/editor';
import '../../../styles/global.css';
import '../../../styles/markdown.css';

export interface PreviewEmit {
  event: 'updateContent' | 'scrollLine' | 'toolbarCommand' | 'toolbarImage' | 'toolbarFind' | 'rendered';
  args: unknown[];
  at: number;
}

type PreviewMembers = {
  root: HTMLElement | null;
  scrollToLine(line: number): void;
  scrollToHeading(id: string): void;
  insertImageMarkdown(markdown: string): Promise<void>;
  find(query: string, caseSensitive: boolean): number;
  selectMatch(n: number): void;
  replaceMatch(n: number, text: string, all?: boolean): void;
  runCommand(command: string): void;
};

export interface PreviewHarness {
  emits: PreviewEmit[];
  /** Replaces the document as one recorded step, or, with `fresh`, as a new document with no history. */
  setContent(text: string, fresh?: boolean): void;
  content(): string;
  setFilePath(path: string | null): void;
  setEditable(on: boolean): void;
  setHeight(px: number): void;
  undo(redo?: boolean): void;
  /** How many `rendered` events came so far. */
  renders(): number;
  /** Opens a new untitled tab, or goes back to the tab `id`; gives the tab shown before. */
  showTab(id?: string): string;
  /** The id of the document's last heading, as the outline gives it. */
  lastHeadingId(): string | undefined;
  /** How many matches the find has on the whole rendered page of `text`, every block in it. */
  wholePageMatches(text: string, query: string, caseSensitive: boolean): Promise<number>;
  preview(): PreviewMembers;
}

declare global {
  interface Window {
    previewHarness: PreviewHarness;
  }
}

const Harness = defineComponent(() => {
  const editor = useEditorStore();
  const editable = ref(false);
  const height = ref(700);
  const preview = ref<PreviewMembers | null>(null);
  const emits: PreviewEmit[] = [];
  const record = (event: PreviewEmit['event']) => (...args: unknown[]) => emits.push({ event, args, at: performance.now() });

  window.previewHarness = {
    emits,
    setContent(text, fresh = false) {
      if (fresh) {
        editor.newDocument();
        editor.tabs[editor.tabs.length - 1]!.content = text;
      } else {
        editor.updateContent(text);
      }
    },
    content: () => editor.content,
    setFilePath(path) {
      editor.tabs.find((tab) => tab.id === editor.activeTabId)!.filePath = path;
    },
    setEditable: (on) => (editable.value = on),
    setHeight: (px) => (height.value = px),
    undo: (redo = false) => editor.undo(redo),
    renders: () => emits.filter((e) => e.event === 'rendered').length,
    showTab(id) {
      const before = editor.activeTabId;
      if (id === undefined) editor.newDocument();
      else editor.activateDocument(id);
      return before;
    },
    lastHeadingId: () => editor.outline.at(-1)?.id,
    async wholePageMatches(text, query, caseSensitive) {
      const page = document.createElement('div');
      page.innerHTML = wrappersHtml((await renderBlocks(text, null)).blocks);
      return findRangesInDom(page, query, caseSensitive).length;
    },
    preview: () => preview.value!,
  };

  return () =>
    h('div', { style: { display: 'grid', width: '1000px', height: `${height.value}px` } }, [
      h(MarkdownPreview, {
        key: `preview-${editor.activeTabId}`,
        tabId: editor.activeTabId,
        ref: (instance) => (preview.value = instance as PreviewMembers | null),
        content: editor.content,
        filePath: editor.filePath,
        editable: editable.value,
        showToolbar: editable.value,
        canUndo: editor.canUndo,
        canRedo: editor.canRedo,
        onUpdateContent: (text: string, coalesce: boolean) => {
          record('updateContent')(text, coalesce);
          editor.updateContent(text, coalesce);
        },
        onToolbarCommand: (command: 'undo' | 'redo') => {
          record('toolbarCommand')(command);
          editor.undo(command === 'redo');
        },
        onScrollLine: record('scrollLine'),
        onToolbarImage: record('toolbarImage'),
        onToolbarFind: record('toolbarFind'),
        onRendered: record('rendered'),
      }),
    ]);
});

const app = createApp(() => h(NMessageProvider, null, { default: () => h(Harness) }));
app.use(createPinia());
app.mount('#app');
