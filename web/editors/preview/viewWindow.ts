// Which blocks of the preview hold their rendered html: those in the view and a margin around it.
// Blocks that come within the fill margin are filled, nearest to the view first; filled blocks
// that go beyond the wider keep margin are emptied again, unless they are pinned (the user
// touched them, or the caret is in them). The gap between the two margins keeps a block that
// moves to and fro at the edge from being filled and emptied on every scroll step.
import type { BlockHeights } from './blockHeights';

/** Blocks first to last, both included. */
export interface BlockRange {
  first: number;
  last: number;
}

/** Where the view is, in the blocks' coordinates (0 at the first block's top). */
export interface ViewBand {
  top: number;
  height: number;
}

// Margins in view heights.
export const FILL_MARGIN = 1;
export const KEEP_MARGIN = 3;

/**
 * The blocks that reach into [top, bottom], and those without a height just before them (a block
 * that shows nothing, or one whose height was taken while the user had emptied it); null without
 * blocks.
 */
export function blocksBetween(heights: BlockHeights, top: number, bottom: number): BlockRange | null {
  if (heights.count === 0) return null;
  let first = heights.indexAt(Math.max(0, top));
  while (first > 0 && heights.height(first - 1) === 0) first--;
  return { first, last: heights.indexAt(Math.max(0, bottom)) };
}

/** The blocks in the view and `margin` view heights above and below it. */
export function blocksAround(heights: BlockHeights, view: ViewBand, margin: number): BlockRange | null {
  const extra = view.height * margin;
  return blocksBetween(heights, view.top - extra, view.top + view.height + extra);
}

export interface WindowPlan {
  /** Blocks to fill, those in the view first, then outwards. */
  fill: number[];
  /** Filled blocks to empty. */
  empty: number[];
}

/**
 * What to fill and what to empty for `view`: `filled` are the blocks holding html now, `pinned`
 * says which of them must stay filled.
 */
export function planWindow(
  heights: BlockHeights,
  view: ViewBand,
  filled: Iterable<number>,
  pinned: (index: number) => boolean,
): WindowPlan {
  const near = blocksAround(heights, view, FILL_MARGIN);
  const keep = blocksAround(heights, view, KEEP_MARGIN);
  const isFilled = new Set(filled);
  const empty = [...isFilled].filter((index) => !keep || ((index < keep.first || index > keep.last) && !pinned(index)));
  const fill: number[] = [];
  if (near) {
    const inView = blocksBetween(heights, view.top, view.top + view.height)!;
    const want = (index: number) => !isFilled.has(index) && fill.push(index);
    for (let index = inView.first; index <= inView.last; index++) want(index);
    for (let step = 1; inView.last + step <= near.last || inView.first - step >= near.first; step++) {
      if (inView.last + step <= near.last) want(inView.last + step);
      if (inView.first - step >= near.first) want(inView.first - step);
    }
  }
  return { fill, empty: empty.sort((a, b) => a - b) };
}
