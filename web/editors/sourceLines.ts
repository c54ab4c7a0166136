// Line geometry of the source editor: line height, gutter rows and scroll positions as
// fractional logical lines. Pure functions over numbers and text.

/** The text area's top padding; the first line shows this far below its top edge at scrollTop 0. */
export const TEXT_TOP_PADDING = 18;

/** Line height in px: 1.7 times the font size, rounded to the nearest px, halves up. */
export function sourceLineHeight(fontSize: number): number {
  // 17/10 rather than 1.7 so that 15 px gives exactly 25.5 before rounding.
  return Math.round((fontSize * 17) / 10);
}

/** Every CR LF and lone CR as LF: what a text area shows and gives back. */
export function normalizeLineBreaks(text: string): string {
  return text.includes('\r') ? text.replace(/\r\n?/g, '\n') : text;
}

export interface GutterLayout {
  /** One label per visual row: the 1-based line number on a line's first row, empty on the others. */
  rows: string[];
  /** Top of each logical line in px from the first; the last entry is the height of all lines. */
  lineTops: number[];
}

/** The gutter for logical lines laid out `heights` px high. */
export function layoutGutter(heights: readonly number[], lineHeight: number): GutterLayout {
  const rows: string[] = [];
  const lineTops = [0];
  let top = 0;
  heights.forEach((height, index) => {
    const visualRows = Math.max(1, Math.round(height / lineHeight));
    top += visualRows * lineHeight;
    lineTops.push(top);
    rows.push(String(index + 1));
    for (let extra = 1; extra < visualRows; extra++) rows.push('');
  });
  return { rows: rows.length > 0 ? rows : ['1'], lineTops };
}

/** Index of the first entry of the ascending `values` greater than `limit`; -1 when none is. */
function firstGreater(values: readonly number[], limit: number): number {
  let low = 0;
  let high = values.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (values[middle]! > limit) high = middle;
    else low = middle + 1;
  }
  return low < values.length ? low : -1;
}

/** The logical line, with a fraction, at the top of the view for a scroll position of the text area. */
export function lineAtScroll(lineTops: readonly number[], scrollTop: number, lineHeight: number): number {
  const y = Math.max(0, scrollTop - TEXT_TOP_PADDING);
  const greater = firstGreater(lineTops, y);
  const line = greater < 0 ? Math.max(0, lineTops.length - 2) : Math.max(0, greater - 1);
  const top = lineTops[line] ?? 0;
  const span = (lineTops[line + 1] ?? top + lineHeight) - top;
  return line + Math.min(1, (y - top) / Math.max(1, span));
}

/** The scroll position that puts a fractional logical line at the top of the view. */
export function scrollTopForLine(lineTops: readonly number[], line: number, lineHeight: number): number {
  const whole = Math.floor(line);
  const top = lineTops[whole] ?? whole * lineHeight;
  const span = (lineTops[whole + 1] ?? top + lineHeight) - top;
  return top + (line - whole) * span;
}

/** The offset where logical line `line` (0-based) starts; the text's length for a line past its end. */
export function lineStartOffset(text: string, line: number): number {
  let offset = 0;
  for (let passed = 0; passed < line; passed++) {
    const lineBreak = text.indexOf('\n', offset);
    if (lineBreak < 0) return text.length;
    offset = lineBreak + 1;
  }
  return offset;
}

/** The 0-based logical line that holds `offset`: the number of line breaks before it. */
export function lineOfOffset(text: string, offset: number): number {
  let count = 0;
  for (let at = text.indexOf('\n'); at >= 0 && at < offset; at = text.indexOf('\n', at + 1)) count++;
  return count;
}

/** How many leading and trailing entries two line lists share (never overlapping). */
export function sharedEnds(before: readonly string[], after: readonly string[]): { head: number; tail: number } {
  const most = Math.min(before.length, after.length);
  let head = 0;
  while (head < most && before[head] === after[head]) head++;
  let tail = 0;
  while (tail < most - head && before[before.length - 1 - tail] === after[after.length - 1 - tail]) tail++;
  return { head, tail };
}
