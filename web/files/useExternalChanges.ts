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

// External changes of open files. The poller and the checked write fill the list; until they
// exist it stays empty.
export function useExternalChanges() {
  /** Waiting changes in order of arrival, at most one per tab; the first is the one the dialog shows. */
  const pendingConflicts = ref<PendingConflict[]>([]);

  function hasPendingConflict(tabId: string): boolean {
    return pendingConflicts.value.some((conflict) => conflict.id === tabId);
  }

  return { pendingConflicts, hasPendingConflict };
}
