// A test-only page: the source editor alone, wired to the real store the way the workbench wires
// it, with a handle on the window for the browser tests and the typing benchmark.
import { NMessageProvider } from 'naive-ui';
import { createPinia } from 'pinia';
import { createApp, defineComponent, h, ref } from 'vue';
import EditorPane from '../../../editors/source/EditorPane.vue';
import type { EditorView } from '../../../editors/source/editorView';
import { useEditorStore } from '../../../store/editor';
import '../../../styles/global.css';

export interface EditorEmit {
  event: 'update:modelValue' | 'history' | 'scrollLine' | 'image' | 'find';
  args: unknown[];
}

export interface EditorHarness {
  emits: EditorEmit[];
  /** The page's store, as the workbench holds it. */
  store: ReturnType<typeof useEditorStore>;
  /** Replaces the document as one recorded step, or, with `fresh`, as a new document with no history. */
  setContent(text: string, fresh?: boolean): void;
  content(): string;
  setFontSize(size: number): void;
  setWidth(px: number): void;
  undo(redo?: boolean): void;
  pane: {
    scrollToLine(line: number): void;
    focusLine(line: number): void;
    selectRange(start: number, end: number): void;
    insertText(text: string): void;
    getView(): EditorView;
    restoreView(view: EditorView): void;
  };
}

declare global {
  interface Window {
    editorHarness: EditorHarness;
  }
}

type PaneHandle = EditorHarness['pane'];

const Harness = defineComponent(() => {
  const editor = useEditorStore();
  const fontSize = ref(15);
  const width = ref(900);
  const pane = ref<PaneHandle | null>(null);
  const emits: EditorEmit[] = [];
  const record = (event: EditorEmit['event']) => (...args: unknown[]) => emits.push({ event, args });

  const handle = <K extends keyof PaneHandle>(name: K) =>
    ((...args: Parameters<PaneHandle[K]>) => (pane.value![name] as (...a: unknown[]) => unknown)(...args)) as PaneHandle[K];

  window.editorHarness = {
    emits,
    store: editor,
    setContent(text, fresh = false) {
      if (fresh) {
        editor.newDocument();
        editor.tabs[editor.tabs.length - 1]!.content = text;
      } else {
        editor.updateContent(text);
      }
    },
    content: () => editor.content,
    setFontSize: (size) => (fontSize.value = size),
    setWidth: (px) => (width.value = px),
    undo: (redo = false) => editor.undo(redo),
    pane: {
      scrollToLine: handle('scrollToLine'),
      focusLine: handle('focusLine'),
      selectRange: handle('selectRange'),
      insertText: handle('insertText'),
      getView: handle('getView'),
      restoreView: handle('restoreView'),
    },
  };

  // Inside a message provider, as in the workbench: what loads on first use reports through it.
  return () =>
    h(NMessageProvider, () => h('div', { style: { display: 'grid', width: `${width.value}px`, height: '600px' } }, [
      h(EditorPane, {
        key: `source-${editor.activeTabId}`,
        ref: (instance) => (pane.value = instance as PaneHandle | null),
        modelValue: editor.content,
        placeholder: '开始输入 Markdown...',
        fontSize: fontSize.value,
        canUndo: editor.canUndo,
        canRedo: editor.canRedo,
        'onUpdate:modelValue': (text: string, coalesce?: boolean) => {
          record('update:modelValue')(text, coalesce);
          editor.updateContent(text, coalesce);
        },
        onHistory: (redo: boolean) => {
          record('history')(redo);
          editor.undo(redo);
        },
        onScrollLine: record('scrollLine'),
        onImage: record('image'),
        onFind: record('find'),
      }),
    ]));
});

const app = createApp(Harness);
app.use(createPinia());
app.mount('#app');
