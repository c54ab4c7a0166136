// A test-only page: the Markdown engine's conversions in a real browser (the sanitiser needs one),
// with a handle on the window for the browser tests and the benchmarks.
import { htmlFileToMarkdown } from '../../../export/documentConversion';
import { captureBlockHtml, renderBlocks } from '../../../markdown/blocks';
import { htmlToMarkdown } from '../../../markdown/htmlToMarkdown';
import { markdown } from '../../../markdown/parser';
import { assignHeadingIds, renderMarkdown } from '../../../markdown/render';
import { serializePreview } from '../../../markdown/serializePreview';

const markdownHarness = {
  htmlToMarkdown,
  renderMarkdown,
  renderBlocks,
  assignHeadingIds,
  captureBlockHtml,
  serializePreview,
  htmlFileToMarkdown,
  /** The parser's HTML with no sanitiser after it. */
  parseUnsanitized: (text: string) => markdown.parse(text) as string,
};

declare global {
  interface Window {
    markdownHarness: typeof markdownHarness;
  }
}

window.markdownHarness = markdownHarness;
