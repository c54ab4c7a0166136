/** One top-level block of a Markdown text, as the live preview rendered it. */
export interface RenderedBlock {
  index: number;
  /** The block's Markdown with the blank lines after it; line breaks are LF. */
  source: string;
  /** 0-based number of the block's first line. */
  line: number;
  /** The line on which the next block begins. */
  endLine: number;
  /** The block's HTML without its wrapper; after capture, the wrapper's content as the page shows it. */
  html: string;
}
