// The live preview's scroll mapping between page positions and fractional source lines, over the
// positions of its block wrappers. The arithmetic is pure; `blockPositions` reads the page.

/** Where one block of the page lies: its source lines and the top of its first element, in px. */
export interface BlockPosition {
  line: number;
  endLine: number;
  top: number;
}

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

/** Index of the position before the first one that `exceeds`: 0 when the first does, the last when none does. */
function currentIndex(positions: readonly BlockPosition[], exceeds: (position: BlockPosition) => boolean): number {
  const next = positions.findIndex(exceeds);
  if (next === -1) return positions.length - 1;
  return Math.max(0, next - 1);
}

/** The fractional source line at the top of the view; undefined when the page has no block. */
export function lineAtScroll(positions: readonly BlockPosition[], scrollTop: number, scrollHeight: number): number | undefined {
  if (positions.length === 0) return undefined;
  const index = currentIndex(positions, (position) => position.top > scrollTop + 1);
  const current = positions[index]!;
  const next = positions[index + 1];
  const fraction = clamp01((scrollTop - current.top) / Math.max(1, (next?.top ?? scrollHeight) - current.top));
  return current.line + fraction * Math.max(1, (next?.line ?? current.endLine) - current.line);
}

/** The scrollTop that puts the fractional source `line` at the top of the view; undefined without blocks. */
export function scrollTopForLine(positions: readonly BlockPosition[], line: number, scrollHeight: number): number | undefined {
  if (positions.length === 0) return undefined;
  const index = currentIndex(positions, (position) => position.line > line);
  const current = positions[index]!;
  const next = positions[index + 1];
  const fraction = clamp01((line - current.line) / Math.max(1, (next?.line ?? current.endLine) - current.line));
  return current.top + fraction * ((next?.top ?? scrollHeight) - current.top);
}

const sourceNumber = (element: Element, name: string) => Number(element.getAttribute(name)) || 0;

/**
 * One position per element child of the article that has a first element child, in page order.
 * Wrappers take no box of their own, so a block's top is that of its first element, measured in
 * the article's scrollable content.
 */
export function blockPositions(article: HTMLElement): BlockPosition[] {
  const origin = article.getBoundingClientRect().top - article.scrollTop;
  const positions: BlockPosition[] = [];
  for (const child of article.children) {
    const first = child.firstElementChild;
    if (!first) continue;
    positions.push({
      line: sourceNumber(child, 'data-source-line'),
      endLine: sourceNumber(child, 'data-source-end'),
      top: first.getBoundingClientRect().top - origin,
    });
  }
  return positions;
}
