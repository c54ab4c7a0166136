import { describe, expect, it } from 'vitest';
import { ref, watch } from 'vue';
import { settle } from '../tests/fakeBridge';
import type { EditorView } from '../editors/source/editorView';
import { composeInScope, freshStore, useFakeWorkspace } from '../tests/workspaceFixture';
import { useTabViews } from './useTabViews';

useFakeWorkspace();

/** The screen update after a change, and what runs after it. */
const screenUpdated = settle;

/**
 * Stand-ins for the two editors, present or not as the screen shows the layout: the screen follows a
 * layout change only at its next update, after the view state's own watcher has run.
 */
function editors(layout: () => string) {
  const source = { view: { start: 0, end: 0, scroll: 0 } as EditorView, getView: () => ({ ...source.view }), restoreView: (view: EditorView) => (source.view = { ...view }) };
  const root = { scrollTop: 0 } as HTMLElement;
  const relayHeld: boolean[] = [];
  let holding = false;
  return {
    source,
    root,
    relayHeld,
    editors: {
      source: () => (layout() === 'preview' ? null : source),
      previewRoot: () => (layout() === 'edit' ? null : root),
      withoutScrollRelay: (restore: () => void) => {
        holding = true;
        restore();
        holding = false;
        relayHeld.push(true);
      },
    },
    scrolledWhileHeld: () => holding,
  };
}

async function setUp() {
  const editor = freshStore();
  await editor.initialize();
  const screenLayout = ref(editor.settings.layout);
  const shown = editors(() => screenLayout.value);
  const views = composeInScope(() => {
    watch(() => editor.settings.layout, (layout) => (screenLayout.value = layout), { flush: 'post' });
    return useTabViews(shown.editors);
  });
  return { editor, shown, views };
}

describe('the view state of each tab', () => {
  it('comes back across split → edit → split, the preview once more at its render', async () => {
    const { editor, shown, views } = await setUp();
    expect(editor.settings.layout).toBe('split');
    shown.source.view = { start: 3, end: 7, scroll: 120 };
    shown.root.scrollTop = 640;

    await editor.setLayout('edit');
    await screenUpdated();
    shown.root.scrollTop = 0; // the preview is gone; a new one starts at the top
    await editor.setLayout('split');
    await screenUpdated();
    expect(shown.source.view).toEqual({ start: 3, end: 7, scroll: 120 });
    expect(shown.root.scrollTop).toBe(640);

    shown.root.scrollTop = 10; // the first render laid out a shorter page
    views.previewRendered();
    expect(shown.root.scrollTop).toBe(640);
    views.previewRendered();
    shown.root.scrollTop = 20;
    views.previewRendered();
    expect(shown.root.scrollTop).toBe(20);
  });

  it('keeps each tab its own, and restores nothing for a tab never left', async () => {
    const { editor, shown, views } = await setUp();
    const first = editor.activeTabId;
    shown.source.view = { start: 1, end: 1, scroll: 50 };
    editor.newDocument();
    const second = editor.activeTabId;
    await screenUpdated();
    expect(views.tabViews.has(editor.activeTabId)).toBe(false);
    expect(shown.source.view).toEqual({ start: 1, end: 1, scroll: 50 }); // nothing restored
    shown.source.view = { start: 9, end: 9, scroll: 900 };
    editor.activateDocument(first);
    await screenUpdated();
    expect(shown.source.view).toEqual({ start: 1, end: 1, scroll: 50 });
    editor.activateDocument(second);
    await screenUpdated();
    expect(shown.source.view).toEqual({ start: 9, end: 9, scroll: 900 });
  });

  it('keeps the stored half of an editor the layout does not show', async () => {
    const { editor, shown, views } = await setUp();
    shown.root.scrollTop = 300;
    await editor.setLayout('edit'); // split → edit: both saved
    await screenUpdated();
    shown.source.view = { start: 2, end: 2, scroll: 5 };
    await editor.setLayout('preview'); // edit → preview: the source saved, the preview kept
    await screenUpdated();
    expect(views.tabViews.get(editor.activeTabId)).toEqual({ source: { start: 2, end: 2, scroll: 5 }, preview: 300 });
  });

  it('saves nothing at start, on typing or on scrolling alone, and restores under the relay guard', async () => {
    const { editor, shown, views } = await setUp();
    editor.updateContent('typed', true);
    shown.root.scrollTop = 77;
    await screenUpdated();
    expect(views.tabViews.size).toBe(0);
    await editor.setLayout('edit');
    await screenUpdated();
    expect(shown.relayHeld).toEqual([true]);
  });
});
