// The live preview's road in a test page: render the blocks, put them into an article, number the
// headings, capture, optionally touch some blocks, and write the page back.
import type { Page } from 'playwright-core';

export interface WrittenBack {
  written: string;
  sources: string[];
}

/** Renders `text` as the preview does and writes it back; the blocks at `touched` get a comment (a change that shows nothing). */
export function writeBack(page: Page, text: string, touched: number[] = []): Promise<WrittenBack> {
  return page.evaluate(
    async ([markdown, indexes]) => {
      const { renderBlocks, assignHeadingIds, captureBlockHtml, serializePreview } = window.markdownHarness;
      const article = document.createElement('article');
      document.body.append(article);
      try {
        const { html, blocks } = await renderBlocks(markdown, null);
        article.innerHTML = html;
        assignHeadingIds(article);
        captureBlockHtml(article, blocks);
        for (const index of indexes) article.children[index]!.append(document.createComment('touched'));
        return { written: serializePreview(article, blocks), sources: blocks.map((block) => block.source) };
      } finally {
        article.remove();
      }
    },
    [text, touched] as const,
  );
}

/** The text a render of `markdown` shows, white space runs as one space. */
export function shownText(page: Page, markdown: string): Promise<string> {
  return page.evaluate(async (text) => {
    const holder = document.createElement('div');
    holder.innerHTML = (await window.markdownHarness.renderBlocks(text, null)).html;
    return (holder.textContent ?? '').replace(/\s+/g, ' ').trim();
  }, markdown);
}
