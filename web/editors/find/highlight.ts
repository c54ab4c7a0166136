// The find's highlight over the live preview's page. A new highlight costs WebKitGTK's next frame
// time in proportion to its ranges (seconds for the tens of thousands of matches a short query has
// in a large document), while the view shows a few dozen of them. So only the matches in and near
// the view are highlighted, and the highlight follows the scroll; counting, stepping and replacing
// work on all matches.
import { firstIndexWhere, type PageMatches } from '../../markdown/find';

/** Where a block lies on the page, top and bottom in px. */
export interface Span {
  top: number;
  bottom: number;
}

/**
 * The blocks [first, last] of a column of `count` blocks laid out one below the other that reach
 * into the band from `top` to `bottom`; null when none does. `span` measures block i.
 */
export function blocksInBand(count: number, span: (index: number) => Span, top: number, bottom: number): { first: number; last: number } | null {
  const first = firstIndexWhere(count, (index) => span(index).bottom >= top);
  const last = firstIndexWhere(count, (index) => span(index).top > bottom) - 1;
  return first <= last ? { first, last } : null;
}

export interface HighlightNames {
  /** The highlight of every match near the view. */
  all: string;
  /** The highlight of the current match. */
  current: string;
}

export interface FindHighlight {
  /** Highlights the matches of a new find near the view, with none as the current one. */
  show(matches: PageMatches): void;
  /** Marks `range` as the current match. */
  showCurrent(range: AbstractRange): void;
  /** Brings the highlight to the matches near the view after a scroll, at the next frame. */
  follow(): void;
  /** Removes both highlights. */
  clear(): void;
}

// How far beyond the view's edges matches are highlighted, in view heights: a scroll by a wheel
// step or a page key shows highlighted matches at once, before the next frame follows.
const BAND_MARGIN = 0.5;

/**
 * Where block `index` of the page lies. Block wrappers take no box of their own, so a block's span
 * is that of its contents; a block without any (a reference definition, a comment) stands where
 * the next block with a box begins, or below everything at the end of the page.
 */
function spanAt(blocks: HTMLCollection, index: number): Span {
  const range = document.createRange();
  for (let next = index; next < blocks.length; next++) {
    range.selectNode(blocks[next]!);
    const box = range.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) continue;
    return next === index ? { top: box.top, bottom: box.bottom } : { top: box.top, bottom: box.top };
  }
  return { top: Infinity, bottom: Infinity };
}

/** The find's highlights over the page `root`, the scrolling element whose children are its blocks. */
export function createFindHighlight(root: HTMLElement, names: HighlightNames): FindHighlight {
  const supported = typeof CSS !== 'undefined' && 'highlights' in CSS;
  let matches: PageMatches | null = null;
  // The matches [from, to) that the highlight of every match holds; null after a new find.
  let shown: { from: number; to: number } | null = null;
  let frame = 0;
  // The names this page has set: every change of the registry costs the engine a pass over the page.
  const held = new Set<string>();

  function set(name: string, ranges: AbstractRange[]): void {
    if (ranges.length > 0) {
      CSS.highlights.set(name, new Highlight(...ranges));
      held.add(name);
    } else if (held.delete(name)) {
      CSS.highlights.delete(name);
    }
  }

  /** The matches that start in the blocks near the view. */
  function nearView(found: PageMatches): { from: number; to: number } {
    const blocks = root.children;
    const view = root.getBoundingClientRect();
    const margin = root.clientHeight * BAND_MARGIN;
    const band = blocksInBand(blocks.length, (index) => spanAt(blocks, index), view.top - margin, view.bottom + margin);
    return band ? found.startingIn(blocks[band.first]!, blocks[band.last]!) : { from: 0, to: 0 };
  }

  // The page is measured before either highlight changes: a change of a highlight invalidates the
  // page's style, which a measurement after it would have to bring up to date at once.
  function update(): void {
    const found = matches;
    const near = found ? nearView(found) : { from: 0, to: 0 };
    if (shown && near.from === shown.from && near.to === shown.to) return;
    shown = near;
    const ranges: AbstractRange[] = [];
    for (let n = near.from; n < near.to; n++) {
      const range = found!.range(n);
      if (range) ranges.push(range);
    }
    set(names.all, ranges);
  }

  function cancelFollow(): void {
    if (frame !== 0) cancelAnimationFrame(frame);
    frame = 0;
  }

  return {
    show(found) {
      if (!supported) return;
      cancelFollow();
      matches = found.count > 0 ? found : null;
      shown = null;
      update();
      set(names.current, []);
    },
    showCurrent(range) {
      if (!supported) return;
      set(names.current, [range]);
    },
    follow() {
      if (!matches || frame !== 0) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        update();
      });
    },
    clear() {
      if (!supported) return;
      cancelFollow();
      matches = null;
      shown = null;
      update();
      set(names.current, []);
    },
  };
}
