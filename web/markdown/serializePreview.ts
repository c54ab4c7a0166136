// The live preview's page back to Markdown, block by block: a wrapper whose content is exactly what
// the last render left there gives its block's source unchanged; everything else is converted.
import { lfBlockBytes, type BlockBytes } from './blockBytes';
import type { RenderedBlock } from './blocks';
import { escapeHtml } from './escapeHtml';
import { htmlToMarkdown } from './htmlToMarkdown';
import { watchWrappers, type WrapperWatch } from './wrapperContent';

const BLOCK_INDEX = /^\d+$/;

/** The block index a wrapper's attribute names, when it names one of `blocks`. */
function namedBlock(element: Element, blocks: RenderedBlock[]): number | undefined {
  const attribute = element.getAttribute('data-quillbay-block');
  if (attribute === null || !BLOCK_INDEX.test(attribute)) return undefined;
  const index = Number(attribute);
  return index < blocks.length ? index : undefined;
}

/** The block an untouched wrapper stands for, or undefined when the element must be converted. */
function untouchedBlock(watch: WrapperWatch, element: Element, blocks: RenderedBlock[], used: Set<number>): number | undefined {
  const known = watch.finding(element);
  if (known && blocks[known.index]?.html === known.html && !used.has(known.index)) return known.index;
  const index = namedBlock(element, blocks);
  // A second wrapper with a used index is what the browser leaves when it splits a wrapper.
  if (index === undefined || used.has(index) || !watch.holdsExactly(element, index, blocks[index]!.html)) return undefined;
  return index;
}

/**
 * The Markdown of the whole page under `root`, given the blocks of its last render and the exact
 * text each came from: an untouched block gives that text, and converted Markdown takes the line
 * break of the block it stands at (a wrapper's own block, else the block before it) and ends as
 * its block ended, so that typing a word changes the file by that word.
 */
export function writeBackPreview(root: Element, blocks: RenderedBlock[], bytes: BlockBytes): string {
  const watch = watchWrappers(root);
  const used = new Set<number>();
  // Blocks whose ending a wrapper gave already: a second wrapper of one block (a split) ends in a
  // blank line.
  const ended = new Set<number>();
  let markdown = '';
  let near = 0;
  const converted = (text: string, own: number | undefined) => {
    const lineBreak = bytes.lineBreak(near);
    const body = lineBreak === '\n' ? text : text.replace(/\n/g, lineBreak);
    const takesEnding = own !== undefined && !ended.has(own);
    if (takesEnding) ended.add(own);
    markdown += body + (takesEnding ? bytes.ending(own) : lineBreak.repeat(2));
  };
  for (const node of Array.from(root.childNodes)) {
    if (node.nodeType === Node.ELEMENT_NODE) {
      const element = node as Element;
      const index = untouchedBlock(watch, element, blocks, used);
      if (index !== undefined) {
        used.add(index);
        ended.add(index);
        near = index;
        markdown += bytes.text(index);
      } else {
        const own = namedBlock(element, blocks);
        near = own ?? near;
        converted(htmlToMarkdown(element.outerHTML), own);
      }
    } else {
      // Text typed straight into the page, outside every wrapper.
      converted(htmlToMarkdown(escapeHtml(node.textContent ?? '')), undefined);
    }
  }
  return markdown;
}

/** The Markdown of the whole page under `root`, given the blocks of its last render (LF line breaks). */
export function serializePreview(root: Element, blocks: RenderedBlock[]): string {
  return writeBackPreview(root, blocks, lfBlockBytes(blocks));
}
