import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { effectScope, nextTick, ref, type EffectScope } from 'vue';
import { findMatches } from '../markdown/find';
import { useEditorStore } from '../store/editor';
import type { Layout } from '../store/settings';
import { useFind, type PreviewFindTarget, type SourceFindTarget } from './useFind';

let scope: EffectScope;

beforeEach(() => {
  setActivePinia(createPinia());
  scope = effectScope();
});

afterEach(() => scope.stop());

/** A live preview that finds in a page showing `pageText` (the store's text unless set). */
function fakePreview(pageText: () => string) {
  const calls: string[] = [];
  const preview: PreviewFindTarget = {
    root: null,
    find: vi.fn((query: string, caseSensitive: boolean) => findMatches(pageText(), query, caseSensitive).length),
    selectMatch: vi.fn((n: number) => void calls.push(`select ${n}`)),
    replaceMatch: vi.fn((n: number, text: string, all = false) => void calls.push(`replace ${n} ${text}${all ? ' all' : ''}`)),
  };
  return { preview, calls };
}

function setUp(text: string, { layout = 'split' as Layout, previewShown = true, previewEditing = false } = {}) {
  const store = useEditorStore();
  store.updateContent(text);
  const state = { layout: ref<Layout>(layout) };
  const selected: Array<[number, number]> = [];
  const marks: Array<{ start: number; end: number } | null> = [];
  const source: SourceFindTarget = {
    selectRange: (start, end) => void selected.push([start, end]),
    markMatch: (range) => void marks.push(range),
  };
  const { preview, calls } = fakePreview(() => store.content);
  const messages = { success: vi.fn() };
  const editing = ref(previewEditing);
  const find = scope.run(() =>
    useFind({
      document: {
        get content() {
          return store.content;
        },
        get activeTabId() {
          return store.activeTabId;
        },
        get layout() {
          return state.layout.value;
        },
        updateContent: (next, coalesce) => store.updateContent(next, coalesce),
      },
      previewEditing: editing,
      sourceEditor: () => (state.layout.value === 'preview' ? null : source),
      preview: () => (previewShown && state.layout.value !== 'edit' ? preview : null),
      messages,
    }),
  )!;
  const status = () => `${find.current.value} / ${find.count.value}`;
  return { store, state, find, selected, marks, preview, calls, messages, status, editing };
}

async function open(find: ReturnType<typeof setUp>['find'], query: string) {
  find.openFindBar();
  find.query.value = query;
  await nextTick();
  await nextTick();
}

describe('the find state', () => {
  it('selects in the source editor, marks the match, and wraps both ways', async () => {
    const { find, selected, marks, status } = setUp('abc abc abc');
    await open(find, 'abc');
    expect(status()).toBe('0 / 3');
    find.next();
    expect(status()).toBe('1 / 3');
    find.previous();
    expect(status()).toBe('3 / 3');
    find.next();
    expect(status()).toBe('1 / 3');
    expect(selected).toEqual([[0, 3], [8, 11], [0, 3]]);
    expect(marks.at(-1)).toEqual({ start: 0, end: 3 });
    find.query.value = 'ab';
    await nextTick();
    expect(marks.at(-1)).toBeNull();
  });

  it.each<[string, (s: ReturnType<typeof setUp>) => unknown]>([
    ['typing', ({ store }) => store.updateContent('abc abc abc!', true)],
    ['undo', ({ store }) => store.undo()],
    ['a tab switch', ({ store }) => store.activateDocument(store.tabs[0]!.id)],
    ['a layout switch', ({ state }) => (state.layout.value = 'preview')],
    ['the case flag', ({ find }) => (find.caseSensitive.value = true)],
    ['a new query', ({ find }) => (find.query.value = 'ab')],
  ])('resets the current match on %s and recounts the preview', async (_case, act) => {
    const setup = setUp('seed');
    setup.store.newDocument();
    setup.store.updateContent('abc abc');
    setup.store.updateContent('abc abc abc');
    await open(setup.find, 'abc');
    setup.find.next();
    setup.find.next();
    expect(setup.status()).toBe('2 / 3');
    const finds = vi.mocked(setup.preview.find).mock.calls.length;
    await act(setup);
    await nextTick();
    await nextTick();
    expect(setup.find.current.value).toBe(0);
    expect(setup.find.index.value).toBe(-1);
    expect(vi.mocked(setup.preview.find).mock.calls.length).toBeGreaterThan(finds);
  });

  it('has the preview find nothing while the bar is closed, and the query again once it reopens', async () => {
    const { find, preview } = setUp('abc Abc');
    find.query.value = 'abc';
    await nextTick();
    await nextTick();
    find.recountPreviewMatches();
    expect(vi.mocked(preview.find).mock.calls.at(-1)).toEqual(['', false]);
    expect(find.previewCount.value).toBe(0);
    find.openFindBar();
    await nextTick();
    await nextTick();
    expect(vi.mocked(preview.find).mock.calls.at(-1)).toEqual(['abc', false]);
    expect(find.previewCount.value).toBe(2);
    find.closeFindBar();
    await nextTick();
    await nextTick();
    expect(vi.mocked(preview.find).mock.calls.at(-1)).toEqual(['', false]);
  });

  it('replaces on the second press of 替换 and then selects the first remaining match', async () => {
    const { find, store, status, selected } = setUp('cat dog cat dog cat');
    await open(find, 'dog');
    find.replacement.value = 'bird';
    find.replace();
    expect([store.content, status()]).toEqual(['cat dog cat dog cat', '1 / 2']);
    find.replace();
    await nextTick();
    expect([store.content, status()]).toEqual(['cat bird cat dog cat', '0 / 1']);
    find.replace();
    expect(status()).toBe('1 / 1');
    expect(selected.at(-1)).toEqual([13, 16]);
  });

  it.each<[string, string, string, string, number, string]>([
    ['github', 'github github', 'github', 'GitHub', 4, 'GitHub GitHub'],
    ['cats', 'cat cat', 'cat', 'cats', 4, 'cats cats'],
  ])('goes on after a replacement that still matches (%s)', async (_case, text, query, replacement, presses, expected) => {
    const { find, store } = setUp(text);
    await open(find, query);
    find.replacement.value = replacement;
    for (let press = 0; press < presses; press++) {
      find.replace();
      await nextTick();
    }
    expect(store.content).toBe(expected);
  });

  it('does nothing and keeps the index when the current match has gone', async () => {
    const { find, store } = setUp('abc');
    await open(find, 'abc');
    find.index.value = 4;
    find.replacement.value = 'x';
    find.replace();
    expect([store.content, find.index.value]).toEqual(['abc', 4]);
  });

  it('replaces every match in one undo step that undo reverses, counting the matches taken before', async () => {
    const { find, store, messages, status } = setUp('a-a-a');
    await open(find, 'a');
    find.replacement.value = 'bb';
    find.next();
    find.replaceAll();
    expect(store.content).toBe('bb-bb-bb');
    expect(messages.success).toHaveBeenCalledWith('已替换 3 处');
    await nextTick();
    expect(status()).toBe('0 / 0');
    store.undo();
    expect(store.content).toBe('a-a-a');
    expect(store.canUndo).toBe(true); // the set-up's own step is next
    store.undo();
    expect(store.canUndo).toBe(false);
  });

  it('selects exactly the match in the source editor, whichever line breaks it holds', async () => {
    for (const [text, expected] of [
      ['a\r\nabc\r\nabc', [[3, 6], [8, 11]]],
      ['a\r\nabc\nabc', [[2, 5], [6, 9]]],
    ] as const) {
      const { find, selected } = setUp(text);
      await open(find, 'abc');
      find.next();
      find.next();
      expect(selected).toEqual(expected);
      scope.stop();
      scope = effectScope();
    }
  });

  it('counts the page in the preview layout, and selects and replaces there only while preview editing is on', async () => {
    const { find, calls, status, editing, store } = setUp('x abc abc', { layout: 'preview' });
    await open(find, 'abc');
    expect(status()).toBe('0 / 2');
    expect(find.canReplace.value).toBe(false);
    find.replace();
    find.replaceAll();
    expect(calls).toEqual([]);
    editing.value = true;
    find.replacement.value = 'abcd';
    find.replace();
    find.replace();
    expect(calls).toEqual(['select 0', 'replace 0 abcd']);
    // the page's own replacement reaches the text through the preview's commit, here left out:
    // the next press goes on after the inserted text, which still matches
    find.replace();
    expect(calls.at(-1)).toBe('select 1');
    find.replaceAll();
    expect(calls.at(-1)).toBe('replace 0 abcd all');
    expect(store.content).toBe('x abc abc');
  });

  it('gives the focus back to the source editor with the current match selected when the bar closes', async () => {
    const { find, selected } = setUp('one abc');
    await open(find, 'abc');
    find.next();
    find.closeFindBar();
    expect(selected).toEqual([[4, 7], [4, 7]]);
    expect(find.findBarShown.value).toBe(false);
  });
});
