// Whether the heading ids of a document still hold after an edit, without parsing its headings
// again: every heading-bearing block is as it was and at the same lines.
import type { RenderedBlock } from './blocks';

/** A source that may hold a heading: a "#", raw HTML, or a setext underline. */
const MAY_HOLD_HEADING = /#|<|(?:^|\n) {0,3}(?:=+|-+)[ \t]*(?:\n|$)/;

/**
 * True when `next` has the blocks of `previous`, each at the same lines, and every block that
 * changed could hold no heading before or after: then the ids by line of `previous` are those of
 * `next` (the document's reference definitions unchanged).
 */
export function headingIdsStillHold(previous: readonly RenderedBlock[], next: readonly RenderedBlock[]): boolean {
  if (previous.length !== next.length || next.length === 0) return false;
  for (let index = 0; index < next.length; index++) {
    const before = previous[index]!;
    const after = next[index]!;
    if (before.source === after.source) continue;
    if (before.line !== after.line || before.endLine !== after.endLine) return false;
    if (MAY_HOLD_HEADING.test(before.source) || MAY_HOLD_HEADING.test(after.source)) return false;
  }
  return true;
}
