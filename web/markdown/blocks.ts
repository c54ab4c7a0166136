// Source-line blocks: the document cut into its top-level blocks, each rendered on its own (unchanged
// blocks from the cache of the last render) and wrapped in an element that records its index and
// its source lines.
import type { Token, Tokens } from 'marked';
import { lexTopLevel, type TopLevelLex } from './blockLexer';
import { renderMarkdownEach } from './render';

/** One top-level block of the text. */
export interface RenderedBlock {
  /** 0-based position in the block list. */
  index: number;
  /** The block's Markdown with LF line breaks: one top-level token and the blank lines after it. */
  source: string;
  /** 0-based number of the block's first line. */
  line: number;
  /** The line on which the next block begins (for a last block without a final line break, its own last line). */
  endLine: number;
  /** The block's HTML without the wrapper; after `captureBlockHtml`, as the page shows it. */
  html: string;
}

export interface RenderedBlocks {
  html: string;
  blocks: RenderedBlock[];
}

const DIAGRAM_MARK = 'data-quillbay-type="mermaid"';

/** A destination between "<" and ">", so that every destination reads back as itself. */
function destinationText(href: string): string {
  return `<${href.replace(/[\\<>]/g, '\\$&')}>`;
}

function titleText(title: string | undefined | null): string {
  return title ? ` "${title.replace(/["\\]/g, '\\$&')}"` : '';
}

/**
 * One line per label the document defines (its first definition): the label as the parser
 * normalised it, the destination and the title as the parser read them, each line reading back as
 * the same definition.
 */
export function definitionsText(tokens: Token[]): string {
  const seen = new Set<string>();
  const lines: string[] = [];
  for (const token of tokens) {
    if (token.type !== 'def') continue;
    const { tag, href, title } = token as Tokens.Def;
    if (seen.has(tag)) continue;
    seen.add(tag);
    lines.push(`[${tag}]: ${destinationText(href)}${titleText(title)}`);
  }
  return lines.join('\n');
}

function countLineBreaks(text: string, from: number, to: number): number {
  let count = 0;
  for (let at = text.indexOf('\n', from); at >= 0 && at < to; at = text.indexOf('\n', at + 1)) count++;
  return count;
}

/** The blocks of a lexed text, without html: blank lines join the block before them. */
function sliceBlocks({ text, tokens, offsets }: TopLevelLex): RenderedBlock[] {
  const blocks: RenderedBlock[] = [];
  let line = 0;
  let blockStart = 0;
  const close = (end: number) => {
    const endLine = line + countLineBreaks(text, blockStart, end);
    blocks.push({ index: blocks.length, source: text.slice(blockStart, end), line, endLine, html: '' });
    line = endLine;
    blockStart = end;
  };
  tokens.forEach((token, index) => {
    const start = offsets[index]!;
    if (index > 0 && token.type !== 'space') close(start);
  });
  if (tokens.length > 0) close(text.length);
  return blocks;
}

function wrapperHtml(block: RenderedBlock): string {
  return `<div data-quillbay-block="${block.index}" data-source-line="${block.line}" data-source-end="${block.endLine}">${block.html}</div>`;
}

/** The wrappers of all blocks, joined without separators. */
export function wrappersHtml(blocks: readonly RenderedBlock[]): string {
  return blocks.map(wrapperHtml).join('');
}

/**
 * A render whose first slice is done: `blocks` all have their lines, those of later slices an
 * empty html until their slice runs. Each slice renders its blocks and gives them.
 */
export interface SlicedBlocks extends RenderedBlocks {
  rest: (() => Promise<RenderedBlock[]>)[];
}

export interface SliceOptions {
  /** The most source text one slice renders (a lone longer block is a slice of its own). */
  sliceChars: number;
  /** The source line at the top of the view: the blocks from there on render first. */
  firstLine?: number;
}

/**
 * The blocks to render in the order they render: from the block at `firstLine` to the end, then
 * the earlier ones nearest first, cut into slices of at most `sliceChars` of source each.
 */
export function renderSlices(pending: readonly RenderedBlock[], sliceChars: number, firstLine = 0): RenderedBlock[][] {
  let split = pending.findIndex((block) => block.endLine > firstLine || block.line >= firstLine);
  if (split < 0) split = pending.length;
  const slices: RenderedBlock[][] = [];
  let size = 0;
  for (const block of [...pending.slice(split), ...pending.slice(0, split).reverse()]) {
    if (slices.length === 0 || (size > 0 && size + block.source.length > sliceChars)) {
      slices.push([]);
      size = 0;
    }
    slices.at(-1)!.push(block);
    size += block.source.length;
  }
  return slices;
}

/** A text cut into its blocks (without html), with the definitions every block renders with. */
export interface SlicedText {
  blocks: RenderedBlock[];
  definitions: string;
}

/** The blocks of the text, cut after a top-level lex, and the document's reference definitions. */
export function sliceText(text: string): SlicedText {
  const lex = lexTopLevel(text);
  return { blocks: sliceBlocks(lex), definitions: definitionsText(lex.tokens) };
}

/**
 * The html of each block, rendered in one call to the renderer, which gives each exactly its own
 * rendering; with definitions, each block renders with all of them before its source (put after
 * it, an unclosed fence or `<pre>` would swallow them). A failing block fails the call.
 */
export function renderBlockHtml(blocks: readonly RenderedBlock[], definitions: string, documentPath: string | null): Promise<string[]> {
  const sources = blocks.map((block) => (definitions ? `${definitions}\n\n${block.source}` : block.source));
  return renderMarkdownEach(sources, documentPath);
}

/**
 * Renders the text block by block, in slices: the first slice before this returns, the others
 * when the caller runs them. Blocks whose source the previous blocks hold with a non-empty html
 * that draws no diagram take that html, unless the document defines references: then every block
 * is rendered (see `renderBlockHtml`).
 */
export async function renderBlocksInSlices(
  text: string,
  documentPath: string | null,
  previousBlocks: RenderedBlock[],
  { sliceChars, firstLine = 0 }: SliceOptions,
): Promise<SlicedBlocks> {
  const { blocks, definitions } = sliceText(text);
  const cache = new Map<string, string>();
  for (const block of previousBlocks) cache.set(block.source, block.html);
  const pending: RenderedBlock[] = [];
  for (const block of blocks) {
    const cached = cache.get(block.source);
    if (!definitions && cached && !cached.includes(DIAGRAM_MARK)) block.html = cached;
    else pending.push(block);
  }
  const render = async (slice: RenderedBlock[]) => {
    const rendered = await renderBlockHtml(slice, definitions, documentPath);
    slice.forEach((block, index) => {
      block.html = rendered[index]!;
    });
    return slice;
  };
  const [first = [], ...later] = renderSlices(pending, sliceChars, firstLine);
  await render(first);
  return {
    // Built only when read: a render that patches the page never needs the whole markup.
    get html() {
      return wrappersHtml(blocks);
    },
    blocks,
    rest: later.map((slice) => () => render(slice)),
  };
}

/** Renders the text block by block, all at once (see `renderBlocksInSlices`); a failing block fails the call. */
export async function renderBlocks(
  text: string,
  documentPath: string | null,
  previousBlocks: RenderedBlock[] = [],
): Promise<RenderedBlocks> {
  const { html, blocks } = await renderBlocksInSlices(text, documentPath, previousBlocks, { sliceChars: Infinity });
  return { html, blocks };
}

const BLOCK_INDEX = /^\d+$/;

/** Copies each block wrapper's inner HTML, as the page now shows it, into its block. */
export function captureBlockHtml(root: ParentNode, blocks: RenderedBlock[]): void {
  for (const child of Array.from(root.children)) {
    const index = child.getAttribute('data-quillbay-block');
    if (index === null || !BLOCK_INDEX.test(index)) continue;
    const block = blocks[Number(index)];
    if (block) block.html = child.innerHTML;
  }
}
