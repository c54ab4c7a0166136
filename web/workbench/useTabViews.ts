import { nextTick, watch } from 'vue';
import type { EditorView } from '../editors/source/editorView';
import { useEditorStore } from '../store/editor';

/** What a tab showed when it was last left: the source editor's view and the preview's scroll. */
export interface TabViewState {
  source?: EditorView;
  preview?: number;
}

export interface TabViewEditors {
  /** The source editor, while the layout shows it. */
  source(): { getView(): EditorView; restoreView(view: EditorView): void } | null | undefined;
  /** The preview's scrolling root, while the layout shows it. */
  previewRoot(): HTMLElement | null | undefined;
  /**
   * Runs `restore` so that the scrolls it causes are not relayed to the other editor; `aims` are
   * the positions it puts each editor at.
   */
  withoutScrollRelay(restore: () => void, aims: { source?: number; preview?: number }): void;
}

/**
 * Each tab's selection and scroll positions, saved when the user leaves the tab or changes the
 * layout and brought back after the switch — and once more after the preview's next render, when
 * its page has its full height.
 */
export function useTabViews(editors: TabViewEditors) {
  const editor = useEditorStore();
  const tabViews = new Map<string, TabViewState>();
  let viewRestorePending = false;

  function saveTabView(tabId: string = editor.activeTabId): void {
    const saved = tabViews.get(tabId) ?? {};
    const source = editors.source();
    const root = editors.previewRoot();
    tabViews.set(tabId, {
      source: source ? source.getView() : saved.source,
      preview: root ? root.scrollTop : saved.preview,
    });
  }

  function restoreTabView(): void {
    const saved = tabViews.get(editor.activeTabId);
    if (!saved) return;
    editors.withoutScrollRelay(
      () => {
        const source = editors.source();
        if (saved.source && source) source.restoreView(saved.source);
        const root = editors.previewRoot();
        if (saved.preview !== undefined && root) root.scrollTop = saved.preview;
      },
      { source: saved.source?.scroll, preview: saved.preview },
    );
  }

  // Before the screen updates, so the old tab's and the old layout's editors still exist.
  watch(
    [() => editor.activeTabId, () => editor.settings.layout],
    (_now, [previousTab]) => {
      saveTabView(previousTab);
      viewRestorePending = true;
      void nextTick(restoreTabView);
    },
    { flush: 'pre' },
  );

  /** The preview's `rendered`: the pending restore runs once more now. */
  function previewRendered(): void {
    if (!viewRestorePending) return;
    viewRestorePending = false;
    restoreTabView();
  }

  return { tabViews, saveTabView, restoreTabView, previewRendered };
}
