import { computed, onScopeDispose, ref, watch } from 'vue';
import { isDesktopShell } from '../bridge';
import { useEditorStore } from '../store/editor';
import type { DocumentTab } from '../store/documentTab';
import { forgetDiskRecordsExcept, isUnchangedSince } from './diskRecords';
import { fileStamp, readTextAfterStamp } from './fileService';
import { isFineGrained } from './fileStamp';
import type { AutosaveOutcome } from './useAutosave';

/** One waiting external change of an unsaved tab. */
export interface PendingConflict {
  /** The tab's id. */
  id: string;
  /** The tab's file path when the change was first found. */
  path: string;
  /** The newest text found on disk. */
  content: string;
}

export const POLL_INTERVAL_MS = 2200;
/**
 * Every this many passes the poller reads every file whatever its stamp says: a change that left the
 * stamp as it was (a same-size rewrite within one tick of the file system's clock) shows then.
 */
export const FULL_READ_EVERY_PASSES = 15;

/**
 * The queue of external changes that wait for the user. The autosave's refused writes and the
 * poller fill it; the external-change dialog empties it. While a tab has a record, its autosave and
 * plain Save are suspended.
 */
export function useExternalChanges() {
  const editor = useEditorStore();

  /** Waiting changes in order of arrival, at most one per tab; the first is the one the dialog shows. */
  const pendingConflicts = ref<PendingConflict[]>([]);

  function hasPendingConflict(tabId: string): boolean {
    return pendingConflicts.value.some((conflict) => conflict.id === tabId);
  }

  /** Records the tab's conflict, or updates its disk text; its path and its place in the list stay. */
  function queueExternalChange(tabId: string, path: string, diskContent: string): void {
    const waiting = pendingConflicts.value.find((conflict) => conflict.id === tabId);
    if (waiting) waiting.content = diskContent;
    else pendingConflicts.value.push({ id: tabId, path, content: diskContent });
  }

  function dropConflict(tabId: string): void {
    pendingConflicts.value = pendingConflicts.value.filter((conflict) => conflict.id !== tabId);
  }

  // A tab saved under another name belongs to that file now: the change of its old file no longer
  // concerns it, and keeping the record would suspend the new file's autosave and let a reload put
  // the old file's text into it. Synchronous, so that the save's own follow-up autosave already runs.
  watch(
    () =>
      pendingConflicts.value
        .filter((conflict) => {
          const tab = editor.tabs.find((candidate) => candidate.id === conflict.id);
          return tab !== undefined && tab.filePath !== conflict.path;
        })
        .map((conflict) => conflict.id),
    (moved) => moved.forEach(dropConflict),
    { flush: 'sync' },
  );

  return { pendingConflicts, hasPendingConflict, queueExternalChange, dropConflict };
}

export type ExternalChangeQueue = ReturnType<typeof useExternalChanges>;

/** What the external-change flow needs of the saving flows. */
export interface SavingForConflicts {
  autosaveInFlight: ReadonlyMap<string, Promise<AutosaveOutcome>>;
  scheduleAutosave(): void;
  saveDocument(forceDialog?: boolean, notify?: boolean, localCopy?: boolean): Promise<boolean>;
}

export interface InfoNotifier {
  info(text: string): unknown;
}

/**
 * Noticing external changes and deciding them: the poller that looks at every file-backed tab every
 * 2200 ms (its file's stamp, and its text when the stamp has moved), reloading clean tabs and
 * queueing unsaved ones, and the three choices of the
 * external-change dialog for the queue's first record.
 */
export function useExternalChangeHandling({
  conflicts,
  saving,
  messages,
}: {
  conflicts: ExternalChangeQueue;
  saving: SavingForConflicts;
  messages: InfoNotifier;
}) {
  const editor = useEditorStore();
  const { pendingConflicts } = conflicts;

  const showComparison = ref(false);
  let pollInProgress = false;
  let passes = 0;
  let pollTimer: ReturnType<typeof setInterval> | undefined;

  function findTab(id: string): DocumentTab | undefined {
    return editor.tabs.find((tab) => tab.id === id);
  }

  /**
   * One pass over the tabs in tab order, one file at a time. Never rejects. A file is read only when
   * its stamp differs from the one it had when the tab's known disk text was read or written.
   */
  async function pollExternalChanges(): Promise<void> {
    if (!isDesktopShell() || !editor.ready || pollInProgress) return;
    pollInProgress = true;
    try {
      const readEveryFile = ++passes % FULL_READ_EVERY_PASSES === 0;
      forgetDiskRecordsExcept(new Set(editor.tabs.flatMap((tab) => (tab.filePath === null ? [] : [tab.filePath]))));
      // The tab list is looked at afresh at each step, so a tab opened during the pass is visited too.
      const visited = new Set<string>();
      for (let tab = nextUnvisited(visited); tab; tab = nextUnvisited(visited)) {
        visited.add(tab.id);
        await checkTab(tab.id, readEveryFile).catch(() => undefined);
      }
    } finally {
      pollInProgress = false;
    }
  }

  function nextUnvisited(visited: ReadonlySet<string>): DocumentTab | undefined {
    return editor.tabs.find((tab) => !visited.has(tab.id));
  }

  async function checkTab(id: string, readEveryFile: boolean): Promise<void> {
    const before = findTab(id);
    if (!before || before.filePath === null || saving.autosaveInFlight.has(id)) return;
    const path = before.filePath;
    const knownDiskText = before.lastDiskContent;
    // A stamp that cannot be taken, or one whose times are whole seconds, proves nothing: read.
    const stamp = await fileStamp(path).catch(() => null);
    if (!readEveryFile && stamp && isFineGrained(stamp) && isUnchangedSince(path, knownDiskText, stamp)) return;
    let diskText: string;
    try {
      diskText = await readTextAfterStamp(path, stamp);
    } catch {
      // Deleted, moved or locked: the next autosave reports it.
      return;
    }
    const tab = findTab(id);
    if (!tab || diskText === knownDiskText) return;
    // A save, save as or autosave that ran during the read may have written the file after it was
    // read: the text read is then older than what the tab knows, and decides nothing this round.
    if (saving.autosaveInFlight.has(id) || tab.filePath !== path || tab.lastDiskContent !== knownDiskText) return;
    if (editor.isDocumentDirty(id)) {
      conflicts.queueExternalChange(id, path, diskText);
    } else {
      editor.reloadDocument(id, diskText);
      messages.info(`已重新加载外部修改：${tab.filename}`);
    }
  }

  function startPolling(): void {
    stopPolling();
    pollTimer = setInterval(() => void pollExternalChanges(), POLL_INTERVAL_MS);
  }

  function stopPolling(): void {
    if (pollTimer !== undefined) clearInterval(pollTimer);
    pollTimer = undefined;
  }

  // The dialog: it shows the first record, and exactly while there is one.

  const currentConflict = computed<PendingConflict | undefined>(() => pendingConflicts.value[0]);
  /** The edited text of the current conflict's tab; empty when that tab is gone. */
  const currentText = computed(() => {
    const conflict = currentConflict.value;
    return (conflict && findTab(conflict.id)?.content) ?? '';
  });

  function takeFirst(): PendingConflict | undefined {
    const [first, ...rest] = pendingConflicts.value;
    pendingConflicts.value = rest;
    return first;
  }

  /** "重新加载": the disk text replaces the edited text, which stays reachable through undo. */
  function reloadFromDisk(): void {
    const conflict = takeFirst();
    if (conflict) editor.reloadDocument(conflict.id, conflict.content);
    showComparison.value = false;
  }

  /** "保留当前内容": the tab accepts the disk text as known, so its next autosave writes over it. */
  function keepCurrentContent(): void {
    const conflict = takeFirst();
    if (conflict) editor.markExternalDiskContent(conflict.id, conflict.content);
    showComparison.value = false;
    saving.scheduleAutosave();
  }

  /** "两份都保留": the edited text goes to a local copy, and the tab follows it; the changed file stays. */
  async function keepBothVersions(): Promise<void> {
    const conflict = currentConflict.value;
    // Without its tab there is no edited text to keep, and the save would take the active tab instead.
    if (!conflict || !findTab(conflict.id)) return;
    editor.activateDocument(conflict.id);
    if (!(await saving.saveDocument(true, true, true))) return;
    // Moving the tab to the copy has dropped the record already; the choice ends it either way, by
    // the tab's id: the first record may be another one by now.
    conflicts.dropConflict(conflict.id);
    showComparison.value = false;
  }

  onScopeDispose(stopPolling);

  return {
    pollExternalChanges,
    startPolling,
    stopPolling,
    showComparison,
    currentConflict,
    currentText,
    reloadFromDisk,
    keepCurrentContent,
    keepBothVersions,
  };
}
