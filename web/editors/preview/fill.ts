// Putting the blocks of a render's later slices into the live preview's page: each goes into the
// empty wrapper its render left for it.
import type { RenderedBlock } from '../../markdown/blocks';

/**
 * Fills the wrappers of `blocks` (`wrappers[i]` is the wrapper the render made for block i) and
 * returns the blocks filled with their wrappers. A wrapper no longer in the page, or no longer
 * empty, is left as it is.
 */
export function fillWrappers(
  article: HTMLElement,
  wrappers: readonly Element[],
  blocks: readonly RenderedBlock[],
): { block: RenderedBlock; wrapper: Element }[] {
  const filled: { block: RenderedBlock; wrapper: Element }[] = [];
  for (const block of blocks) {
    const wrapper = wrappers[block.index];
    if (!wrapper?.isConnected || wrapper.parentNode !== article || wrapper.hasChildNodes()) continue;
    wrapper.innerHTML = block.html;
    filled.push({ block, wrapper });
  }
  return filled;
}
