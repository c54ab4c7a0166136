// The source editor's document against the text the store holds. The editor keeps lines; the store
// keeps one string whose offsets count UTF-16 code units, a CR LF line break as two. These are the
// pure conversions between the two.
import type { Text } from '@codemirror/state';

/** The line break a document is written with: CR LF only when every break of a text is CR LF. */
export type LineBreak = '\r\n' | '\n';

/**
 * CR LF when the text holds line breaks and all of them are CR LF; LF otherwise. A text with mixed
 * breaks is shown and written back with LF.
 */
export function lineBreakOf(text: string): LineBreak {
  if (!text.includes('\r\n')) return '\n';
  return /\r(?!\n)|(?<!\r)\n/.test(text) ? '\n' : '\r\n';
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** One replacement: [from, to) of the old text becomes `insert`. */
export interface TextChange {
  from: number;
  to: number;
  insert: string;
}

/**
 * The smallest single replacement that turns `before` into `after`: everything between their
 * common prefix and common suffix, never splitting a surrogate pair; null when they are equal.
 */
export function smallestChange(before: string, after: string): TextChange | null {
  if (before === after) return null;
  const most = Math.min(before.length, after.length);
  let head = 0;
  while (head < most && before.charCodeAt(head) === after.charCodeAt(head)) head++;
  if (head > 0 && isHighSurrogate(before.charCodeAt(head - 1))) head--;
  let tail = 0;
  while (tail < most - head && before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)) tail++;
  if (tail > 0 && isLowSurrogate(before.charCodeAt(before.length - tail))) tail--;
  return { from: head, to: before.length - tail, insert: after.slice(head, after.length - tail) };
}

/** The store's offset of document position `position`: every line break before it counts `lineBreak.length`. */
export function offsetOfPosition(doc: Text, position: number, lineBreak: LineBreak): number {
  const clamped = Math.max(0, Math.min(position, doc.length));
  return lineBreak === '\n' ? clamped : clamped + doc.lineAt(clamped).number - 1;
}

/**
 * The document position of the store's offset `offset`. An offset between the CR and the LF of a
 * line break is the end of its line; offsets outside the text are clamped to it.
 */
export function positionOfOffset(doc: Text, offset: number, lineBreak: LineBreak): number {
  const extra = lineBreak.length - 1;
  const clamped = Math.max(0, Math.min(offset, doc.length + (doc.lines - 1) * extra));
  if (extra === 0) return clamped;
  // the last line whose start offset is at or before the offset
  let low = 1;
  let high = doc.lines;
  while (low < high) {
    const middle = (low + high + 1) >>> 1;
    if (doc.line(middle).from + (middle - 1) * extra <= clamped) low = middle;
    else high = middle - 1;
  }
  const line = doc.line(low);
  return Math.min(line.to, clamped - (low - 1) * extra);
}
