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

// Blocks whose conversion back from HTML would differ from their source, with images that fail
// (an unknown host, missing files, an address the sanitiser drops) and one that loads.
const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
const IMAGES = [
  '<p>\n  <a href="https://example.com">\n    <img src="https://example.invalid/logo.png" alt="Logo" width="100%">\n  </a>\n</p>\n\n',
  '[![Logo](https://example.invalid/logo.png)](https://example.com)\n\n',
  '<div align="center">\n  <a href="https://example.com"><img src="docs/missing.png" alt=""></a>\n</div>\n\n',
  '![[[foo](uri1)](uri2)](uri3)\n\n',
  '![foo ![bar](/url)](/url2)\n\n',
  '![foo](<url>)\n\n',
  '![foo][]\n\n',
  '![`pres.xlsx` data](pathname:///pres.png)\n\n',
  `![loads *here*](${PIXEL})\n\n`,
  '<table>\n<tr><td colspan="2"><img src="missing.png" style="width:128px"></td></tr>\n<tr><td>cell</td><td><img></td></tr>\n</table>\n\n',
  'Setext\n======\n\n',
  'A plain paragraph far from them.\n\n',
  '[foo]: /url "title"\n',
].join('');

/** Whether every image has loaded or failed, each failed one with a source marked so, and the loading one drawn. */
const imagesSettled = (page: Page) =>
  page.evaluate(() => {
    const images = Array.from(document.querySelectorAll<HTMLImageElement>('.markdown-body img'));
    const failed = images.filter((image) => image.naturalWidth === 0 && image.getAttribute('src'));
    return (
      images.every((image) => image.complete) &&
      failed.length >= 8 &&
      failed.every((image) => image.classList.contains('quillbay-image-error')) &&
      images.some((image) => image.alt === 'loads here' && image.naturalWidth === 1)
    );
  });

const blurPage = (page: Page) => page.evaluate(() => (document.querySelector('.markdown-body') as HTMLElement).blur());

/** A click into every block with an image, then away from the page: nothing typed. */
async function clickAround(page: Page): Promise<void> {
  for (const wrapper of await page.locator('.markdown-body > div', { has: page.locator('img') }).all()) {
    await wrapper.click();
  }
  await page.locator('.markdown-body table td', { hasText: 'cell' }).click();
  await blurPage(page);
}

describe('untouched blocks', () => {
  it('stay byte for byte after clicks with nothing typed and after an edit elsewhere, before and after the images fail or load', async () => {
    await withPreview(
      IMAGES,
      async (page) => {
        await clickAround(page);
        await typeAtEnd(page, 'p', 8, '!');
        let expected = IMAGES.replace('far from them.', 'far from them.!');
        await expect.poll(() => content(page)).toBe(expected);

        await expect.poll(() => imagesSettled(page), { timeout: 20_000 }).toBe(true);
        await clickAround(page);
        expect(await content(page)).toBe(expected);
        await typeAtEnd(page, 'p', 8, '?');
        expected = expected.replace('far from them.!', 'far from them.!?');
        await expect.poll(() => content(page)).toBe(expected);
        await blurPage(page);
        expect(await content(page)).toBe(expected);
        // Every emission was the user's typing.
        expect((await updates(page)).length).toBe(2);
      },
      { editable: true, height: 2400 },
    );
  });

  it('stay byte for byte when a heading is filled after an equal one far above it', async () => {
    // With a reference definition every block renders again. Only the lower heading is in view, so
    // it is filled while the upper one is not: its id must still be the one the whole page gives it.
    const filler = (from: number) => Array.from({ length: 150 }, (_, index) => `Paragraph ${from + index} with some words in it.\n\n`).join('');
    const text = `Same\n====\n\n${filler(0)}Same\n====\n\n${filler(150)}[ref]: /somewhere\n`;
    const lowerHeadingLine = 3 + 150 * 2;
    await withPreview(
      text,
      async (page) => {
        await page.evaluate((line) => window.previewHarness.preview().scrollToLine(line), lowerHeadingLine);
        const before = await page.evaluate(() => window.previewHarness.renders());
        const changed = `${text}last\n`;
        await page.evaluate((next) => window.previewHarness.setContent(next), changed);
        await expect.poll(() => page.evaluate(() => window.previewHarness.renders()), { timeout: 30_000 }).toBeGreaterThan(before);
        const ids = await page.locator('.markdown-body h1').evaluateAll((headings) => headings.map((heading) => heading.id));
        expect(ids).toContain('same-1');
        expect(ids).not.toContain('same-2');
        await page.evaluate(() => {
          const paragraph = Array.from(document.querySelectorAll('.markdown-body p')).find((p) => p.textContent === 'Paragraph 160 with some words in it.')!;
          const last = paragraph.lastChild as Text;
          (document.querySelector('.markdown-body') as HTMLElement).focus();
          getSelection()!.setBaseAndExtent(last, last.length, last, last.length);
        });
        await page.keyboard.type('!');
        await expect.poll(() => content(page)).toBe(changed.replace('Paragraph 160 with some words in it.', 'Paragraph 160 with some words in it.!'));
      },
      { editable: true },
    );
  });

  it('stay byte for byte under their new index when a change above moves them', async () => {
    const text = 'first\n\nSetext\n======\n\n* starred *item*\n\nlast words\n';
    await withPreview(
      text,
      async (page) => {
        const before = await page.evaluate(() => window.previewHarness.renders());
        const moved = `new top\n\nanother\n\n${text}`;
        await page.evaluate((next) => window.previewHarness.setContent(next), moved);
        await expect.poll(() => page.evaluate(() => window.previewHarness.renders())).toBeGreaterThan(before);
        await typeAtEnd(page, 'p', 3, '!');
        await expect.poll(() => content(page)).toBe(moved.replace('last words', 'last words!'));
      },
      { editable: true },
    );
  });
});

describe('HTML kept as it stands', () => {
  it('a touched raw-HTML table gives its images back as the file wrote them, with no internal attribute', async () => {
    await withPreview(
      IMAGES,
      async (page) => {
        await expect.poll(() => imagesSettled(page), { timeout: 20_000 }).toBe(true);
        await typeAtEnd(page, 'td', 1, 'X');
        await expect.poll(() => content(page)).toContain('cellX');
        const written = await content(page);
        // The address as written, and no address for the image written without one.
        expect(written).toMatch(/<td colspan="2"><img src="missing.png" style="width:128px"[^>]*><\/td>/);
        expect(written).toMatch(/<td><img(?![^>]*src)[^>]*><\/td>/);
        expect(written).not.toMatch(/quillbay/);
        // Only the table changed.
        const table = /<table>[^]*?<\/table>\n\n/;
        expect(written.replace(table, '')).toBe(IMAGES.replace(table, ''));
      },
      { editable: true, height: 2400 },
    );
  });
});
