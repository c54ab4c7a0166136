/**
 * Per-tab undo history as whole-text snapshots. The tab's current text is never part
 * of its history: `past` ends with the text before the newest step, `future` ends with
 * the next text to redo to.
 */
export interface EditHistory {
  past: string[];
  future: string[];
  /** Time (ms) of the last coalesced typing step; 0 after any other step and after every undo or redo. */
  lastInput: number;
}

/** Typing steps at most this far apart (ms) merge into one undo step. */
export const COALESCE_WINDOW_MS = 600;
/** Most snapshots kept in `past`. */
export const MAX_SNAPSHOTS = 100;
/** Most UTF-16 code units kept in `past` in all, except that the newest snapshot always stays. */
export const MAX_SNAPSHOT_UNITS = 5_000_000;

export function createHistory(): EditHistory {
  return { past: [], future: [], lastInput: 0 };
}

export function recordHistory(
  tabHistory: EditHistory,
  oldText: string,
  newText: string,
  coalesce = false,
  now: number = Date.now(),
): void {
  if (oldText === newText) return;

  // Merging keeps the snapshot from the start of the typing burst as the undo target.
  // Never merge while a redo is possible: the step must clear `future` and become undoable itself.
  const merges =
    coalesce &&
    tabHistory.lastInput !== 0 &&
    now - tabHistory.lastInput <= COALESCE_WINDOW_MS &&
    tabHistory.future.length === 0;

  if (!merges) {
    tabHistory.past.push(oldText);
    trimPast(tabHistory.past);
  }
  tabHistory.future = [];
  tabHistory.lastInput = coalesce ? now : 0;
}

/** Keeps the longest run of newest snapshots within both limits, and never less than the newest one. */
function trimPast(past: string[]): void {
  let total = 0;
  for (let i = past.length - 1, walked = 1; i >= 0; i--, walked++) {
    total += past[i]!.length;
    const isNewest = i === past.length - 1;
    if ((total > MAX_SNAPSHOT_UNITS && !isNewest) || walked > MAX_SNAPSHOTS) {
      past.splice(0, i + 1);
      return;
    }
  }
}

/** One undo (or redo) step: answers the text to show instead of `shownText`. */
export function stepHistory(tabHistory: EditHistory, shownText: string, redo = false): string {
  const source = redo ? tabHistory.future : tabHistory.past;
  const target = redo ? tabHistory.past : tabHistory.future;
  tabHistory.lastInput = 0;
  const snapshot = source.pop();
  if (snapshot === undefined) return shownText;
  target.push(shownText);
  return snapshot;
}
