import { ref } from 'vue';

/** One waiting external change of an unsaved tab. */
export interface PendingConflict {
  /** The tab's id. */
  id: string;
  /** The tab's file path when the change was first found. */
  path: string;
  /** The newest text found on disk. */
  content: string;
}

// External changes of open files. The checked write of the autosave fills the list; the poller
// and the dialog that empties it come with the external-change flow.
export function useExternalChanges() {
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

  return { pendingConflicts, hasPendingConflict, queueExternalChange };
}
