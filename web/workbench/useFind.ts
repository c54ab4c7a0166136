import { computed, nextTick, ref, watch, type Ref } from 'vue';
import { continuationAround, continuationInPage, findStep, replaceMatchInText, type Continuation, type FindAction } from '../editors/find/rules';
import { heldTextOffset } from '../editors/find/heldTextOffset';
import { findMatches, replaceAllMatches, type TextMatch } from '../markdown/find';
import type { Layout } from '../store/settings';

/** What find needs of the source editor; offsets count in the text the editor holds. */
export interface SourceFindTarget {
  selectRange(start: number, end: number): void;
  markMatch(range: TextMatch | null): void;
}

/** What find needs of the live preview. */
export interface PreviewFindTarget {
  root: HTMLElement | null;
  find(query: string, caseSensitive: boolean): number;
  selectMatch(n: number): void;
  replaceMatch(n: number, text: string, all?: boolean): void;
}

export interface FindDependencies {
  /** The store's parts that find reads and changes. */
  document: {
    readonly content: string;
    readonly activeTabId: string;
    readonly layout: Layout;
    updateContent(text: string, coalesce?: boolean): void;
  };
  previewEditing: Ref<boolean>;
  sourceEditor(): SourceFindTarget | null;
  preview(): PreviewFindTarget | null;
  messages: { success(text: string): void };
}

/** Where the next press goes on after a replacement: offsets of the inserted text, or page indexes. */
type Resume = { inText: TextMatch } | { inPage: Continuation };

/**
 * The window's one `FindState` with its rules: the source matches on the active tab's text in the
 * edit and split layouts, the page's matches in the preview layout.
 */
export function useFind({ document, previewEditing, sourceEditor, preview, messages }: FindDependencies) {
  const query = ref('');
  const replacement = ref('');
  const caseSensitive = ref(false);
  const findBarShown = ref(false);
  const index = ref(-1);
  const previewCount = ref(0);

  const inPreviewLayout = computed(() => document.layout === 'preview');
  const sourceMatches = computed(() => findMatches(document.content, query.value, caseSensitive.value));
  const count = computed(() => (inPreviewLayout.value ? previewCount.value : sourceMatches.value.length));
  const current = computed(() => (index.value === -1 ? 0 : index.value + 1));
  const canReplace = computed(() => !inPreviewLayout.value || previewEditing.value);

  let resume: Resume | null = null;
  // The text a replacement of ours gave: its arrival resets the current match but keeps `resume`.
  let replacedText: string | null = null;
  // Whether the source editor shows a mark, so that typing does not send it a clearing per key.
  let sourceMarked = false;

  function recountPreviewMatches(): void {
    const page = preview();
    previewCount.value = page ? page.find(findBarShown.value ? query.value : '', caseSensitive.value) : 0;
  }

  let recountScheduled = false;
  function recountAfterUpdate(): void {
    if (recountScheduled) return;
    recountScheduled = true;
    void nextTick(() => {
      recountScheduled = false;
      recountPreviewMatches();
    });
  }

  function resetIndex(keepResume = false): void {
    index.value = -1;
    if (!keepResume) resume = null;
    if (sourceMarked) sourceEditor()?.markMatch(null);
    sourceMarked = false;
    recountAfterUpdate();
  }

  watch([query, caseSensitive, findBarShown, () => document.activeTabId, () => document.layout], () => resetIndex());
  watch(
    () => document.content,
    (text) => {
      const ours = text === replacedText;
      replacedText = null;
      resetIndex(ours);
    },
  );

  /** The match's offsets in the text the source editor holds. */
  function heldRange(match: TextMatch): TextMatch {
    return { start: heldTextOffset(document.content, match.start), end: heldTextOffset(document.content, match.end) };
  }

  function select(n: number): void {
    index.value = n;
    resume = null;
    if (inPreviewLayout.value) {
      preview()?.selectMatch(n);
      return;
    }
    const match = sourceMatches.value[n];
    const editor = sourceEditor();
    if (!match || !editor) return;
    const range = heldRange(match);
    editor.selectRange(range.start, range.end);
    editor.markMatch(range);
    sourceMarked = true;
  }

  function continuation(): Continuation | null {
    if (!resume) return null;
    if ('inPage' in resume) return resume.inPage;
    return continuationAround(sourceMatches.value, resume.inText.start, resume.inText.end);
  }

  function press(action: FindAction): void {
    const step = findStep({ count: count.value, index: index.value, continuation: continuation() }, action);
    if (step.kind === 'select') select(step.index);
    else if (step.kind === 'replace') replaceCurrent(step.index);
  }

  function replaceCurrent(n: number): void {
    if (inPreviewLayout.value) {
      const page = preview();
      if (!page) return;
      page.replaceMatch(n, replacement.value);
      resume = { inPage: continuationInPage(n, findMatches(replacement.value, query.value, caseSensitive.value).length) };
    } else {
      const match = sourceMatches.value[n];
      if (!match) return; // the match is gone: nothing happens and the current match stays
      document.updateContent(replaceMatchInText(document.content, match, replacement.value), false);
      resume = { inText: { start: match.start, end: match.start + replacement.value.length } };
    }
    replacedText = document.content;
    resetIndex(true);
  }

  function replace(): void {
    if (canReplace.value) press('replace');
  }

  function replaceAll(): void {
    if (query.value === '' || !canReplace.value || count.value === 0) return;
    const replaced = count.value;
    if (inPreviewLayout.value) {
      const page = preview();
      if (!page) return;
      page.replaceMatch(0, replacement.value, true);
    } else {
      document.updateContent(replaceAllMatches(document.content, query.value, replacement.value, caseSensitive.value), false);
    }
    resetIndex();
    messages.success(`已替换 ${replaced} 处`);
  }

  function openFindBar(): void {
    findBarShown.value = true;
  }

  /** Closes the bar and gives the focus back to the editor that shows the current match, selected. */
  function closeFindBar(): void {
    const shown = index.value;
    findBarShown.value = false;
    if (shown < 0) return;
    if (inPreviewLayout.value) {
      const page = preview();
      page?.root?.focus({ preventScroll: true });
      page?.selectMatch(shown);
      return;
    }
    const match = sourceMatches.value[shown];
    if (match) {
      const range = heldRange(match);
      sourceEditor()?.selectRange(range.start, range.end);
    }
  }

  return {
    query,
    replacement,
    caseSensitive,
    findBarShown,
    index,
    previewCount,
    count,
    current,
    canReplace,
    next: () => press('next'),
    previous: () => press('previous'),
    replace,
    replaceAll,
    openFindBar,
    closeFindBar,
    recountPreviewMatches,
  };
}
