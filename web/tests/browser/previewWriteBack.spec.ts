// What the edited live preview writes back, in a real browser: only the blocks the user changed
// change, byte for byte, whatever the page did to the others since their render.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { previewSession } from './preview-page/session';

const { withPreview } = previewSession();

const content = (page: Page) => page.evaluate(() => window.previewHarness.content());
const updates = (page: Page) =>
  page.evaluate(() => window.previewHarness.emits.filter((e) => e.event === 'updateContent').map((e) => e.args[0] as string));

/** Puts the caret at the end of the last text of the `n`th element matching `selector` and types `text`. */
async function typeAtEnd(page: Page, selector: string, n: number, text: string): Promise<void> {
  await page.evaluate(
    ([css, index]) => {
      const element = document.querySelectorAll(`.markdown-body ${css as string}`)[index as number]!;
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      let last: Text | null = null;
      for (let node = walker.nextNode(); node; node = walker.nextNode()) last = node as Text;
      (document.querySelector('.markdown-body') as HTMLElement).focus();
      getSelection()!.setBaseAndExtent(last!, last!.length, last!, last!.length);
    },
    [selector, n] as const,
  );
  await page.keyboard.type(text);
}

describe('line breaks', () => {
  it.each([
    ['every line ends in CR LF', '# Title\r\n\r\nFirst paragraph line.\r\n\r\nSome paragraph text\r\nover two lines.\r\n\r\n- item\r\n- item two\r\n'],
    ['every line ends in CR LF, at the end of the file', '# Title\r\n\r\nFirst paragraph line.\r\n\r\nSome paragraph text\r\nover two lines.\r\n'],
    ['the endings are mixed', '# Title\n\nFirst paragraph line.\r\n\r\nSome paragraph text\r\nover two lines.\r\r- item\n- item two\n'],
  ])('one word typed where %s gives the file plus the word, byte for byte', async (_name, text) => {
    await withPreview(
      text,
      async (page) => {
        await typeAtEnd(page, 'p', 1, ' word');
        const expected = text.replace('over two lines.', 'over two lines. word');
        await expect.poll(() => content(page)).toBe(expected);
        await page.evaluate(() => (document.querySelector('.markdown-body') as HTMLElement).blur());
        expect(await content(page)).toBe(expected);
      },
      { editable: true },
    );
  });
});
