// Putting a render into the live preview's page. While the user has not edited the page since the
// last render, only the block wrappers whose source or html changed are replaced: the others keep
// their nodes, so the page is not laid out anew, drawn diagrams stay, and the per-change cost
// follows the edit rather than the document. An edited page is replaced as a whole.

import type { RenderedBlock } from '../../markdown/blocks';

/** A block the page shows: its block as captured, and its html as the render gave it. */
export interface ShownBlock {
  block: RenderedBlock;
  renderedHtml: string;
}

function wrapperHtml(block: RenderedBlock): string {
  return `<div data-quillbay-block="${block.index}" data-source-line="${block.line}" data-source-end="${block.endLine}">${block.html}</div>`;
}

function setAttributeIfChanged(element: Element, name: string, value: number): void {
  const text = String(value);
  if (element.getAttribute(name) !== text) element.setAttribute(name, text);
}

/** Whether the wrapper of `shown` can stand for `next`: same source, and its html is what `next` would put there. */
function reusable(shown: ShownBlock, next: RenderedBlock): boolean {
  return shown.block.source === next.source && (next.html === shown.block.html || next.html === shown.renderedHtml);
}

/**
 * Shows `blocks` (whose whole markup `html` gives, asked for only when the page is replaced) in
 * `article`, which shows `previous` untouched when `edited` is false. A kept wrapper's block takes
 * the html captured from it. Returns the elements that are new in the page.
 */
export function showBlocks(
  article: HTMLElement,
  html: () => string,
  blocks: RenderedBlock[],
  previous: readonly ShownBlock[],
  edited: boolean,
): Element[] {
  const wrappers = Array.from(article.children);
  const intact = !edited && article.childNodes.length === previous.length && wrappers.length === previous.length;
  if (!intact) {
    article.innerHTML = html();
    return Array.from(article.children);
  }
  const limit = Math.min(previous.length, blocks.length);
  let head = 0;
  while (head < limit && reusable(previous[head]!, blocks[head]!)) head++;
  let tail = 0;
  while (tail < limit - head && reusable(previous[previous.length - 1 - tail]!, blocks[blocks.length - 1 - tail]!)) tail++;
  for (let index = 0; index < head; index++) blocks[index]!.html = previous[index]!.block.html;
  for (let offset = 0; offset < tail; offset++) {
    blocks[blocks.length - 1 - offset]!.html = previous[previous.length - 1 - offset]!.block.html;
  }

  for (const stale of wrappers.slice(head, wrappers.length - tail)) stale.remove();
  const anchor = wrappers[wrappers.length - tail];
  const fresh = blocks.slice(head, blocks.length - tail).map(wrapperHtml).join('');
  if (anchor) anchor.insertAdjacentHTML('beforebegin', fresh);
  else article.insertAdjacentHTML('beforeend', fresh);

  const shownNow = Array.from(article.children);
  // Kept wrappers after the change take their new index and lines.
  for (let offset = 0; offset < tail; offset++) {
    const block = blocks[blocks.length - 1 - offset]!;
    const wrapper = shownNow[shownNow.length - 1 - offset]!;
    setAttributeIfChanged(wrapper, 'data-quillbay-block', block.index);
    setAttributeIfChanged(wrapper, 'data-source-line', block.line);
    setAttributeIfChanged(wrapper, 'data-source-end', block.endLine);
  }
  return shownNow.slice(head, shownNow.length - tail);
}
