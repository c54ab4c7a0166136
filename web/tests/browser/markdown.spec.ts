// The Markdown engine's conversions in Chromium, where the sanitiser works as in the web view: text
// written back from the page renders as the same text, and an imported hostile page leaves nothing
// live in its Markdown.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from './browser';
import { serveMarkdownPage } from './markdown-page/serve';
import type { StaticServer } from './staticServer';

let browser: Browser;
let server: StaticServer;
let page: Page;
const pageErrors: string[] = [];

beforeAll(async () => {
  server = await serveMarkdownPage();
  browser = await launchBrowser();
  page = await browser.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(server.url);
  await page.waitForFunction(() => window.markdownHarness !== undefined);
});

afterAll(async () => {
  expect(pageErrors).toEqual([]);
  await browser?.close();
  await server?.close();
});

interface Rerendered {
  markdown: string;
  text: string;
  elements: string[];
  hrefs: string[];
}

/**
 * Puts `text` into a touched block's HTML (in a paragraph, or a table's only cell), writes it as
 * Markdown, renders that again and reads what the page would show.
 */
function rerender(text: string, inCell: boolean): Promise<Rerendered> {
  return page.evaluate(
    async ([shown, cell]) => {
      const holder = document.createElement(cell ? 'th' : 'p');
      holder.textContent = shown;
      const html = cell ? `<table><thead><tr>${holder.outerHTML}</tr></thead></table>` : holder.outerHTML;
      const markdown = window.markdownHarness.htmlToMarkdown(html);
      const rendered = document.createElement('div');
      rendered.innerHTML = await window.markdownHarness.renderMarkdown(markdown, null);
      const shownIn = rendered.querySelector(cell ? 'th' : 'p');
      return {
        markdown,
        text: shownIn?.textContent ?? '',
        elements: Array.from(rendered.querySelectorAll('*'), (element) => element.tagName.toLowerCase()),
        hrefs: Array.from(rendered.querySelectorAll('a'), (link) => link.getAttribute('href') ?? ''),
      };
    },
    [text, inCell] as const,
  );
}

describe('text of a touched block', () => {
  const texts = [
    'Price $5 and $6',
    'a ==b== c',
    '~b~',
    '~~b~~',
    'a<b and c>d',
    'typed &amp; and &copy;',
    '1) x',
    '<script>alert(1)</script>',
    'a \\| b',
    '# not a heading',
    '100. not a list',
  ];
  const paragraph = ['p'];
  const table = ['table', 'thead', 'tr', 'th'];

  it.each(texts)('renders again as the same text and no new element: %j', async (text) => {
    const asParagraph = await rerender(text, false);
    expect(asParagraph.text, asParagraph.markdown).toBe(text);
    expect(asParagraph.elements).toEqual(paragraph);
    const asCell = await rerender(text, true);
    expect(asCell.text, asCell.markdown).toBe(text);
    expect(asCell.elements).toEqual(table);
  });

  it.each([
    ['http://example.com/a_b', 'http://example.com/a_b'],
    ['write to a_b@example.com', 'mailto:a_b@example.com'],
  ])('keeps a bare address one link without backslashes: %s', async (text, href) => {
    const rerendered = await rerender(text, false);
    expect(rerendered.text).toBe(text);
    expect(rerendered.elements).toEqual(['p', 'a']);
    expect(rerendered.hrefs).toEqual([href]);
  });
});

describe('an imported hostile page', () => {
  const hostile = `<!doctype html><html><head><title>Hostile title</title>
<style>p { color: red }</style><script>window.flag = 'head script'</script></head>
<body onload="window.flag = 'load'">
<p onclick="window.flag = 'click'">Hello <a href="javascript:window.flag = 'link'">there</a></p>
<script>window.flag = 'body script'</script>
<table><tr><td colspan="2"><img src="x.png" onerror="window.flag = 'merged'">merged</td></tr></table>
<p><u onclick="window.flag = 'u'">under</u> <svg><a href="javascript:alert(1)"><text>svg</text></a></svg></p>
<p>&lt;img src=x onerror="window.flag = 'text'"&gt;</p>
<style>.late { color: blue }</style>
</body></html>`;

  it('gives the body\'s text only, and Markdown that parses to nothing live', async () => {
    const found = await page.evaluate((source) => {
      const markdown = window.markdownHarness.htmlFileToMarkdown(new TextEncoder().encode(source));
      const parsed = document.createElement('template');
      parsed.innerHTML = window.markdownHarness.parseUnsanitized(markdown);
      const elements = Array.from(parsed.content.querySelectorAll('*'));
      return {
        markdown,
        scripts: parsed.content.querySelectorAll('script, style').length,
        handlers: elements.flatMap((element) => element.getAttributeNames().filter((name) => name.startsWith('on'))),
        scriptAddresses: elements.flatMap((element) =>
          ['href', 'src', 'xlink:href'].map((name) => element.getAttribute(name) ?? '').filter((value) => /^\s*javascript:/i.test(value)),
        ),
        text: parsed.content.textContent ?? '',
      };
    }, hostile);
    expect(found.scripts, found.markdown).toBe(0);
    expect(found.handlers, found.markdown).toEqual([]);
    expect(found.scriptAddresses, found.markdown).toEqual([]);
    for (const shown of ['Hello', 'there', 'merged', 'under', `<img src=x onerror="window.flag = 'text'">`]) {
      expect(found.text).toContain(shown);
    }
    for (const hidden of ['Hostile title', 'color', 'head script', 'body script']) expect(found.markdown).not.toContain(hidden);
  });
});
