// The find bar's rules as pure arithmetic: which match a press selects or replaces, and the text a
// source replacement gives. The workspace carries the decisions out on the editors.
import type { TextMatch } from '../../markdown/find';

/**
 * Where the text of the last replacement stands among the matches found after it: `before` matches
 * lie wholly before it, the first match after it has the index `after` (the count when there is none).
 * Matches inside the inserted text (a replacement that still matches the query) lie between the two.
 */
export interface Continuation {
  before: number;
  after: number;
}

export type FindAction = 'next' | 'previous' | 'replace';

export type FindStep = { kind: 'none' } | { kind: 'select'; index: number } | { kind: 'replace'; index: number };

export interface FindPosition {
  count: number;
  /** The current match, −1 for none. */
  index: number;
  /** Set while no match has been selected since the last replacement. */
  continuation: Continuation | null;
}

/**
 * What a press of next, previous or replace does. From no current match next selects the first match
 * and previous the last, each wrapping at the ends; right after a replacement they go on from the text
 * just put in instead of starting over, so a replacement that still matches is never taken again.
 * Replace only selects while there is no current match.
 */
export function findStep({ count, index, continuation }: FindPosition, action: FindAction): FindStep {
  if (count === 0) return { kind: 'none' };
  if (action === 'replace' && index >= 0) return { kind: 'replace', index };
  const forward = action !== 'previous';
  if (index < 0 && continuation) {
    const target = forward ? continuation.after : continuation.before - 1;
    return { kind: 'select', index: target >= count ? 0 : target < 0 ? count - 1 : target };
  }
  if (forward) return { kind: 'select', index: (index + 1) % count };
  return { kind: 'select', index: (index <= 0 ? count : index) - 1 };
}

/** `text` with `match` replaced by `replacement`. */
export function replaceMatchInText(text: string, match: TextMatch, replacement: string): string {
  return text.slice(0, match.start) + replacement + text.slice(match.end);
}

/** Where the inserted text [start, end) of a source replacement stands among the new `matches`. */
export function continuationAround(matches: readonly TextMatch[], start: number, end: number): Continuation {
  let before = 0;
  while (before < matches.length && matches[before]!.end <= start) before += 1;
  let after = before;
  while (after < matches.length && matches[after]!.start < end) after += 1;
  return { before, after };
}

/**
 * The same for a replacement in the page, whose offsets the workspace does not see: the matches
 * before the replaced one stay, and those inside the inserted text come right after them.
 */
export function continuationInPage(replaced: number, matchesInReplacement: number): Continuation {
  return { before: replaced, after: replaced + matchesInReplacement };
}
