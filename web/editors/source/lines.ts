// Line geometry of the source editor: line height and scroll positions as fractional logical
// lines. Pure functions over numbers and text; the editor hands in its line boxes.

/** The editor's top padding; the first line shows this far below its top edge at scrollTop 0. */
export const TEXT_TOP_PADDING = 18;

/** Line height in px: 1.7 times the font size, rounded to the nearest px, halves up. */
export function sourceLineHeight(fontSize: number): number {
  // 17/10 rather than 1.7 so that 15 px gives exactly 25.5 before rounding.
  return Math.round((fontSize * 17) / 10);
}

/** A logical line (0-based `line`) and its box in px from the top of the first line, wrapped rows included. */
export interface LineBox {
  line: number;
  top: number;
  height: number;
}

/**
 * The logical line, with a fraction, at the top of the view for a scroll position. `boxAt` answers
 * the line whose box holds a height (the last line below the end, the first above the start).
 */
export function lineAtScroll(scrollTop: number, boxAt: (height: number) => LineBox): number {
  const y = Math.max(0, scrollTop - TEXT_TOP_PADDING);
  const box = boxAt(y);
  return box.line + Math.min(1, (y - box.top) / Math.max(1, box.height));
}
