import { lineBreakOf } from '../source/document';

/**
 * The offset in the text the source editor holds of `offset` in the store's `content`. The editor
 * keeps a text whose line breaks are all CR LF as it is and holds any other text with LF breaks,
 * where a CR LF is one character and a lone CR stays one; so only the CR LF pairs before the offset
 * shift it. Find counts and replaces on `content` and selects in the editor through this.
 */
export function heldTextOffset(content: string, offset: number): number {
  if (lineBreakOf(content) === '\r\n') return offset;
  let pairsBefore = 0;
  for (let at = content.indexOf('\r\n'); at !== -1 && at + 2 <= offset; at = content.indexOf('\r\n', at + 2)) {
    pairsBefore += 1;
  }
  return offset - pairsBefore;
}
