// The live preview's page back to Markdown, block by block: a wrapper whose content is exactly what
// the last render left there gives its block's source unchanged; everything else is converted.
import type { RenderedBlock } from './blocks';
import { escapeHtml } from './escapeHtml';
import { htmlToMarkdown } from './htmlToMarkdown';
import { watchWrappers, type WrapperWatch } from './wrapperContent';

/** The block an untouched wrapper stands for, or undefined when the element must be converted. */
function untouchedBlock(watch: WrapperWatch, element: Element, blocks: RenderedBlock[], used: Set<number>): number | undefined {
  const known = watch.finding(element);
  if (known && blocks[known.index]?.html === known.html && !used.has(known.index)) return known.index;
  const attribute = element.getAttribute('data-quillbay-block');
  if (attribute === null || !/^\d+$/.test(attribute)) return undefined;
  const index = Number(attribute);
  const block = blocks[index];
  // A second wrapper with a used index is what the browser leaves when it splits a wrapper.
  if (!block || used.has(index) || !watch.holdsExactly(element, index, block.html)) return undefined;
  return index;
}

/** The Markdown of the whole page under `root`, given the blocks of its last render. */
export function serializePreview(root: Element, blocks: RenderedBlock[]): string {
  const watch = watchWrappers(root);
  const used = new Set<number>();
  let markdown = '';
  for (const node of Array.from(root.childNodes)) {
    if (node.nodeType === Node.ELEMENT_NODE) {
      const element = node as Element;
      const index = untouchedBlock(watch, element, blocks, used);
      if (index !== undefined) {
        used.add(index);
        markdown += blocks[index]!.source;
      } else {
        markdown += `${htmlToMarkdown(element.outerHTML)}\n\n`;
      }
    } else {
      // Text typed straight into the page, outside every wrapper.
      markdown += `${htmlToMarkdown(escapeHtml(node.textContent ?? ''))}\n\n`;
    }
  }
  return markdown;
}
