// The exact text each block of a render came from. Blocks count lines with LF (their sources read
// CR LF and lone CR as LF), but a write-back of the edited page must hand every block the user did
// not touch back byte for byte, and give a converted block the line break of the text around it.
import type { RenderedBlock } from './blocks';

export interface BlockBytes {
  /** The exact text of block `index`, as the document holds it. */
  text(index: number): string;
  /** The line break that Markdown written at block `index` takes (a converted block, or new content after it). */
  lineBreak(index: number): string;
  /**
   * What block `index` ends with once converted: the line break and blank lines it ended with when
   * they hold a blank line or end the text, else a blank line in its line break.
   */
  ending(index: number): string;
}

const FIRST_BREAK = /\r\n|\r|\n/;
const TRAILING_BREAKS = /(?:\r\n|\r|\n)(?:[ \t]*(?:\r\n|\r|\n))*$/;

function bytesFrom(
  count: number,
  sliceOf: (index: number) => string,
  documentBreak: () => string | undefined,
  firstBreak: () => string,
): BlockBytes {
  const lineBreak = (index: number) => {
    const agreed = documentBreak();
    if (agreed) return agreed;
    for (let at = Math.min(index, count - 1); at >= 0; at--) {
      const found = FIRST_BREAK.exec(sliceOf(at))?.[0];
      if (found) return found;
    }
    return firstBreak();
  };
  return {
    text: sliceOf,
    lineBreak,
    ending(index) {
      const own = index < count ? (TRAILING_BREAKS.exec(sliceOf(index))?.[0] ?? '') : '';
      const blankLine = (own.match(/\r\n|\r|\n/g)?.length ?? 0) >= 2;
      if (blankLine || index === count - 1) return own;
      return lineBreak(index).repeat(2);
    },
  };
}

/** For a text with LF line breaks only: the sources are the text, and every break is LF. */
export function lfBlockBytes(blocks: readonly RenderedBlock[]): BlockBytes {
  return bytesFrom(blocks.length, (index) => blocks[index]?.source ?? '', () => '\n', () => '\n');
}

/** The one line break of the text when all of its breaks are the same, undefined when they differ or there is none. */
function uniformBreak(text: string): string | undefined {
  const crlf = text.includes('\r\n');
  const loneCr = /\r(?!\n)/.test(text);
  const loneLf = /(?:^|[^\r])\n/.test(text);
  if (Number(crlf) + Number(loneCr) + Number(loneLf) !== 1) return undefined;
  return crlf ? '\r\n' : loneCr ? '\r' : '\n';
}

/**
 * Cuts `text` where its blocks begin: block i's source is its slice with LF breaks, so the cuts of
 * the LF text move by one for every CR LF before them.
 */
function exactSlices(text: string, blocks: readonly RenderedBlock[]): string[] {
  const slices: string[] = [];
  let pairs = 0;
  let nextPair = text.indexOf('\r\n');
  let normalizedStart = 0;
  let start = 0;
  for (const block of blocks) {
    const normalizedEnd = normalizedStart + block.source.length;
    // A CR LF at exact offset q is the LF at q − pairs of the LF text.
    while (nextPair >= 0 && nextPair - pairs < normalizedEnd) {
      pairs++;
      nextPair = text.indexOf('\r\n', nextPair + 2);
    }
    const end = normalizedEnd + pairs;
    slices.push(text.slice(start, end));
    start = end;
    normalizedStart = normalizedEnd;
  }
  // Whatever the blocks do not cover (nothing, when they spell the whole text) stays with the last one.
  if (slices.length > 0 && start < text.length) slices[slices.length - 1] += text.slice(start);
  return slices;
}

/**
 * The exact bytes of the blocks of `text`. A text without CR is its blocks' sources, and costs
 * nothing; otherwise the cut is made once, at the first question. A converted block takes the
 * document's line break when all breaks agree, else the first one it had itself, else that of the
 * nearest block before it that has one.
 */
export function blockBytes(text: string, blocks: readonly RenderedBlock[]): BlockBytes {
  if (!text.includes('\r')) return lfBlockBytes(blocks);
  let slices: string[] | undefined;
  let uniform: string | undefined | null = null;
  return bytesFrom(
    blocks.length,
    (index) => (slices ??= exactSlices(text, blocks))[index] ?? '',
    () => (uniform === null ? (uniform = uniformBreak(text)) : uniform),
    () => FIRST_BREAK.exec(text)?.[0] ?? '\n',
  );
}
