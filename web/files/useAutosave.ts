import { onScopeDispose, ref, shallowReactive, watch } from 'vue';
import { useEditorStore } from '../store/editor';
import { ExternalModificationError, messageOf, UndecodableFileError } from './fileErrors';
import { writeMarkdownFile } from './fileService';

/** The save state of one tab; a tab without an entry counts as "idle". */
export type SaveState = 'idle' | 'saving' | 'saved' | 'error';

/** Transient messages, as the component library's message provider gives them. */
export interface Notifier {
  success(text: string): unknown;
  warning(text: string): unknown;
  error(text: string): unknown;
}

/** What the saving flows need of the external-change queue. */
export interface ConflictQueue {
  hasPendingConflict(tabId: string): boolean;
  queueExternalChange(tabId: string, path: string, diskContent: string): void;
}

/** How one autosave ended. `reported`: this run showed the failure (dialog and message). */
export type AutosaveOutcome =
  | { kind: 'skipped' | 'written' | 'refused' }
  | { kind: 'failed'; message: string; reported: boolean };

export const AUTOSAVE_DELAY_MS = 350;

/**
 * The autosave of file-backed tabs: one timer for all tabs, started again by every change of the
 * active text, path or tab and by the store becoming ready; when it fires, every unsaved
 * file-backed tab is written through the checked writer, at most one write per tab at a time.
 */
export function useAutosave({ conflicts, messages }: { conflicts: ConflictQueue; messages: Notifier }) {
  const editor = useEditorStore();

  const saveStates = shallowReactive(new Map<string, SaveState>());
  /** The running autosave of each tab, until it settles. */
  const autosaveInFlight = new Map<string, Promise<AutosaveOutcome>>();
  /** The last autosave failure that was reported, "" when none; one for all tabs. */
  const lastAutosaveError = ref('');
  // A file that is not valid UTF-8 stays that way; its tab is told about it once, not at every pause.
  const toldUndecodable = new Set<string>();

  const saveFailureShown = ref(false);
  const saveFailureDetail = ref('');
  const saveFailureTabId = ref<string | null>(null);

  let timer: ReturnType<typeof setTimeout> | undefined;

  function saveStateOf(tabId: string): SaveState {
    return saveStates.get(tabId) ?? 'idle';
  }

  function setSaveState(tabId: string, state: SaveState): void {
    saveStates.set(tabId, state);
  }

  function cancelAutosaveTimer(): void {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  }

  function scheduleAutosave(): void {
    cancelAutosaveTimer();
    if (!editor.ready) return;
    timer = setTimeout(() => {
      timer = undefined;
      for (const tab of editor.tabs) {
        if (tab.filePath !== null && editor.isDocumentDirty(tab.id)) void autosaveDocument(tab.id);
      }
    }, AUTOSAVE_DELAY_MS);
  }

  /** Starts the tab's autosave, or joins the running one. Never rejects. */
  function autosaveDocument(tabId: string = editor.activeTabId): Promise<AutosaveOutcome> {
    const running = autosaveInFlight.get(tabId);
    if (running) return running;
    const run = autosaveSteps(tabId).catch(
      (failure: unknown): AutosaveOutcome => ({ kind: 'failed', message: messageOf(failure), reported: false }),
    );
    autosaveInFlight.set(tabId, run);
    void run.then(() => autosaveInFlight.delete(tabId));
    return run;
  }

  async function autosaveSteps(tabId: string): Promise<AutosaveOutcome> {
    const tab = editor.tabs.find((candidate) => candidate.id === tabId);
    if (!tab || tab.filePath === null || !editor.isDocumentDirty(tabId) || conflicts.hasPendingConflict(tabId)) {
      return { kind: 'skipped' };
    }
    const path = tab.filePath;
    const text = tab.content;
    setSaveState(tabId, 'saving');
    try {
      await writeMarkdownFile(path, text, tab.lastDiskContent);
    } catch (failure) {
      if (failure instanceof ExternalModificationError) {
        conflicts.queueExternalChange(tabId, path, failure.diskContent);
        setSaveState(tabId, 'idle');
        return { kind: 'refused' };
      }
      setSaveState(tabId, 'error');
      const message = messageOf(failure);
      return { kind: 'failed', message, reported: reportFailure(tabId, path, message, failure) };
    }
    // Saved under another name meanwhile: the new file is the tab's now, and this write says nothing of it.
    if (tab.filePath !== path) return { kind: 'written' };
    editor.markExternalDiskContent(tabId, text);
    lastAutosaveError.value = '';
    if (tab.content !== text) scheduleAutosave();
    else setSaveState(tabId, 'saved');
    return { kind: 'written' };
  }

  /** Opens the save-failure dialog and shows the message, unless the same failure was just reported. */
  function reportFailure(tabId: string, path: string, message: string, failure: unknown): boolean {
    const alreadyTold = failure instanceof UndecodableFileError && toldUndecodable.has(tabId);
    if (failure instanceof UndecodableFileError) toldUndecodable.add(tabId);
    const report = !alreadyTold && message !== lastAutosaveError.value;
    lastAutosaveError.value = message;
    if (!report) return false;
    saveFailureTabId.value = tabId;
    saveFailureDetail.value = `${path}\n${message}`;
    saveFailureShown.value = true;
    messages.error(`自动保存失败：${message}`);
    return true;
  }

  watch(
    [() => editor.content, () => editor.filePath, () => editor.activeTabId, () => editor.ready],
    scheduleAutosave,
  );
  watch(
    () => editor.activeTabId,
    () => {
      saveFailureShown.value = false;
    },
  );
  onScopeDispose(cancelAutosaveTimer);

  return {
    saveStateOf,
    setSaveState,
    autosaveInFlight: autosaveInFlight as ReadonlyMap<string, Promise<AutosaveOutcome>>,
    lastAutosaveError,
    scheduleAutosave,
    cancelAutosaveTimer,
    autosaveDocument,
    saveFailureShown,
    saveFailureDetail,
    saveFailureTabId,
  };
}
