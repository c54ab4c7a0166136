// The live preview's scroll mapping between page positions and fractional source lines, over the
// kept heights of its blocks: nothing is measured per scroll event, and every lookup is a halving
// search, whatever the size of the document.
import type { BlockHeights } from './blockHeights';

/** The page's blocks as the scroll mapping sees them. */
export interface BlockColumn {
  readonly count: number;
  line(index: number): number;
  endLine(index: number): number;
  /** The block's top in the page's scrollable content, in px. */
  top(index: number): number;
  /** The block at a position of the page (the first before the first block's top). */
  indexAt(offset: number): number;
  /** The last block whose first line is at or before `line` (the first when none is). */
  indexOfLine(line: number): number;
}

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

/** The column of `blocks` laid out by `heights`, the first block's top `padding` px down the page. */
export function blockColumn(blocks: readonly { line: number; endLine: number }[], heights: BlockHeights, padding: number): BlockColumn {
  return {
    count: blocks.length,
    line: (index) => blocks[index]!.line,
    endLine: (index) => blocks[index]!.endLine,
    top: (index) => padding + heights.top(index),
    indexAt: (offset) => heights.indexAt(offset - padding),
    indexOfLine(line) {
      let low = 0;
      let high = blocks.length - 1;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if (blocks[middle]!.line <= line) low = middle;
        else high = middle - 1;
      }
      return low;
    },
  };
}

/** Lines from block `index` to the next block: at least one, so that a fraction always moves. */
const lineSpan = (column: BlockColumn, index: number) =>
  Math.max(1, (index + 1 < column.count ? column.line(index + 1) : column.endLine(index)) - column.line(index));

/** The fractional source line at the top of the view; undefined when the page has no block. */
export function lineAtScroll(column: BlockColumn, scrollTop: number): number | undefined {
  if (column.count === 0) return undefined;
  // A block whose top lies within one px below the view's top counts as the one at the top.
  const index = column.indexAt(scrollTop + 1);
  const top = column.top(index);
  const fraction = clamp01((scrollTop - top) / Math.max(1, column.top(index + 1) - top));
  return column.line(index) + fraction * lineSpan(column, index);
}

/** The scrollTop that puts the fractional source `line` at the top of the view; undefined without blocks. */
export function scrollTopForLine(column: BlockColumn, line: number): number | undefined {
  if (column.count === 0) return undefined;
  const index = column.indexOfLine(line);
  const top = column.top(index);
  const fraction = clamp01((line - column.line(index)) / lineSpan(column, index));
  return top + fraction * (column.top(index + 1) - top);
}
