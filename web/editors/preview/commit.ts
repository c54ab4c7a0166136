// What a commit of the edited preview hands to the store. The page stands for one exact text (the
// text of its last render, or the text it last emitted); only a difference from that text is an
// edit of the user's. When `content` has moved on meanwhile (typing in the source editor, an undo,
// a reload whose render has not landed yet), the page's edit is merged into that newer text rather
// than replacing it.

/** One changed region between an older and a newer text: [start, oldEnd) of the older became [start, newEnd) of the newer. */
interface Region {
  start: number;
  oldEnd: number;
  newEnd: number;
}

/** The smallest single region outside of which `older` and `newer` agree (common prefix and suffix). */
function changedRegion(older: string, newer: string): Region {
  const limit = Math.min(older.length, newer.length);
  let start = 0;
  while (start < limit && older.charCodeAt(start) === newer.charCodeAt(start)) start++;
  let suffix = 0;
  while (
    suffix < limit - start &&
    older.charCodeAt(older.length - 1 - suffix) === newer.charCodeAt(newer.length - 1 - suffix)
  ) {
    suffix++;
  }
  return { start, oldEnd: older.length - suffix, newEnd: newer.length - suffix };
}

/**
 * Three-way merge of two edits of `base`: the page's (`page`) and another's (`other`). The edits
 * merge when their regions of `base` do not overlap; two insertions at the same place, or regions
 * that overlap, are a conflict (undefined), since no order of them is right.
 */
export function mergePageEdit(base: string, page: string, other: string): string | undefined {
  if (page === base) return other;
  if (other === base) return page;
  const mine = changedRegion(base, page);
  const theirs = changedRegion(base, other);
  const sameInsertion = mine.start === mine.oldEnd && theirs.start === theirs.oldEnd && mine.start === theirs.start;
  if (sameInsertion) return undefined;
  if (mine.oldEnd <= theirs.start) return page.slice(0, mine.newEnd) + base.slice(mine.oldEnd, theirs.start) + other.slice(theirs.start);
  if (theirs.oldEnd <= mine.start) return other.slice(0, theirs.newEnd) + base.slice(theirs.oldEnd, mine.start) + page.slice(mine.start);
  return undefined;
}

/**
 * How the emitted text relates to the page: `edit`, the page shows it; `merged`, the page's edit
 * merged into a newer `content`, which the page must render; `conflict`, the page's edit overlaps
 * the newer `content`'s, and the page wins as the user sees it, an undo step of its own so that
 * the newer `content` stays one undo away.
 */
export type CommitKind = 'edit' | 'merged' | 'conflict';

export interface CommitResult {
  /** The whole new text for `updateContent`. */
  text: string;
  kind: CommitKind;
}

/**
 * The text a commit emits, or undefined when there is nothing to emit. `serialized` is the page
 * turned into Markdown (untouched blocks as their exact text), `page` the text the page stood for
 * before the edit, `content` the property now.
 */
export function commitText(serialized: string, page: string, content: string): CommitResult | undefined {
  if (serialized === page || serialized === content) return undefined;
  if (content === page) return { text: serialized, kind: 'edit' };
  const merged = mergePageEdit(page, serialized, content);
  if (merged === undefined) return { text: serialized, kind: 'conflict' };
  if (merged === serialized) return { text: serialized, kind: 'edit' };
  return merged === content ? undefined : { text: merged, kind: 'merged' };
}
