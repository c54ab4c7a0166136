// Putting the blocks of a render's later slices into the live preview's page: each goes into the
// empty wrapper its render left for it, and what the user sees stays where it is.
import type { RenderedBlock } from '../markdown/blocks';

/** The first element of the first wrapper after `index` that shows one. */
function firstShownAfter(wrappers: readonly Element[], index: number): Element | null {
  for (let at = index + 1; at < wrappers.length; at++) {
    const first = wrappers[at]!.firstElementChild;
    if (first) return first;
  }
  return null;
}

/**
 * Fills the wrappers of `blocks` (`wrappers[i]` is the wrapper the render made for block i) and
 * returns the blocks filled with their wrappers. A wrapper no longer in the page, or no longer empty, is left as it is.
 * When the blocks lie above the view, the page scrolls by what they add, so that the text in view
 * does not move.
 */
export function fillWrappers(
  article: HTMLElement,
  wrappers: readonly Element[],
  blocks: readonly RenderedBlock[],
): { block: RenderedBlock; wrapper: Element }[] {
  const last = Math.max(...blocks.map((block) => block.index));
  const anchor = article.scrollTop > 0 ? firstShownAfter(wrappers, last) : null;
  const viewTop = anchor ? article.getBoundingClientRect().top : 0;
  const anchorTop = anchor?.getBoundingClientRect().top ?? 0;
  const filled: { block: RenderedBlock; wrapper: Element }[] = [];
  for (const block of blocks) {
    const wrapper = wrappers[block.index];
    if (!wrapper?.isConnected || wrapper.parentNode !== article || wrapper.hasChildNodes()) continue;
    wrapper.innerHTML = block.html;
    filled.push({ block, wrapper });
  }
  // Only content put in above the top of the view moves it.
  if (anchor?.isConnected && anchorTop < viewTop + 1) article.scrollTop += anchor.getBoundingClientRect().top - anchorTop;
  return filled;
}
