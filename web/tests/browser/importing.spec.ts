// Imported files through the real sanitiser in Chromium: a hostile Word document's links, and a
// page's raw-HTML table whose attributes would have the preview fetch from a server.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { Document, ExternalHyperlink, ImportedXmlComponent, Packer, Paragraph, Table, TableCell, TableRow, TextRun } from 'docx';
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

/** The addresses of the links that the Markdown makes, read from the parser's HTML with no sanitiser after it. */
const linkAddresses = (markdown: string) =>
  page.evaluate((text) => {
    const parsed = document.createElement('template');
    parsed.innerHTML = window.markdownHarness.parseUnsanitized(text);
    return Array.from(parsed.content.querySelectorAll('[href]'), (element) => element.getAttribute('href'));
  }, markdown);

describe('a hostile Word document', () => {
  const SCRIPT = "javascript:window.flag='relationship'";
  const DATA_PAGE = 'data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==';
  const link = (text: string, address: string) => new ExternalHyperlink({ link: address, children: [new TextRun(text)] });
  // A HYPERLINK field (begin, instruction, separator, shown text, end), as Word writes one typed in.
  const fieldLink = (text: string, address: string) =>
    [
      '<w:r><w:fldChar w:fldCharType="begin"/></w:r>',
      `<w:r><w:instrText xml:space="preserve"> HYPERLINK "${address}" </w:instrText></w:r>`,
      '<w:r><w:fldChar w:fldCharType="separate"/></w:r>',
      `<w:r><w:t>${text}</w:t></w:r>`,
      '<w:r><w:fldChar w:fldCharType="end"/></w:r>',
    ].map((xml) => ImportedXmlComponent.fromXmlString(xml) as unknown as TextRun);

  async function hostileDocument(): Promise<number[]> {
    const document = new Document({
      sections: [
        {
          children: [
            new Paragraph({ children: [link('by relationship', SCRIPT), new TextRun(' and '), link('safe', 'https://example.com/a')] }),
            new Paragraph({ children: [new TextRun('by field '), ...fieldLink('data page', DATA_PAGE), new TextRun(' '), ...fieldLink('script', SCRIPT)] }),
            new Table({
              rows: [
                new TableRow({ children: [new TableCell({ columnSpan: 2, children: [new Paragraph({ children: [link('in a merged cell', SCRIPT)] })] })] }),
                new TableRow({
                  children: [
                    new TableCell({ children: [new Paragraph({ children: [link('data in a cell', DATA_PAGE)] })] }),
                    new TableCell({ children: [new Paragraph({ children: [link('safe in a cell', 'https://example.com/b')] })] }),
                  ],
                }),
              ],
            }),
          ],
        },
      ],
    });
    return Array.from(new Uint8Array(await Packer.toArrayBuffer(document)));
  }

  it('imports its links\' texts, and only the links that are safe as links', async () => {
    const bytes = await hostileDocument();
    const markdown = await page.evaluate((numbers) => window.markdownHarness.wordToMarkdown(Uint8Array.from(numbers)), bytes);
    expect(markdown).not.toMatch(/javascript:|data:/i);
    for (const text of ['by relationship', 'data page', 'script', 'in a merged cell', 'data in a cell']) expect(markdown).toContain(text);
    expect(markdown).toContain('[safe](https://example.com/a)');
    // The merged cell keeps the table as HTML, where the safe link lives on as an element.
    expect(markdown).toMatch(/<table>[\s\S]*colspan="2"[\s\S]*<\/table>/);
    expect(await linkAddresses(markdown)).toEqual(['https://example.com/a', 'https://example.com/b']);
  });
});

describe('a page whose raw-HTML table would fetch', () => {
  let requests: string[];
  let images: Server;
  let origin: string;
  // One transparent pixel for every address.
  const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');

  beforeAll(async () => {
    requests = [];
    images = createServer((request, response) => {
      requests.push(request.url ?? '');
      response.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' });
      response.end(PIXEL);
    });
    await new Promise<void>((resolve) => images.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${(images.address() as AddressInfo).port}`;
  });

  afterAll(async () => {
    images.closeAllConnections();
    await new Promise((resolve) => images.close(resolve));
  });

  const hostilePage = () => `<!doctype html><html><body>
<table background="${origin}/table-background.png">
<tr><th colspan="2" style="background-image:url(${origin}/cell-background.png);text-align:center">merged</th></tr>
<tr><td><img src="${origin}/image.png" srcset="${origin}/image-set.png 1x" alt="a"></td>
<td><picture><source srcset="${origin}/source-set.png"><img src="${origin}/picture.png" alt="b"></picture>
<video poster="${origin}/poster.png"></video></td></tr>
</table>
<table><tr><th style="text-align:right">n</th><th style="color:red">m</th></tr><tr><td>1</td><td>2</td></tr></table>
</body></html>`;

  it('keeps the images\' own sources and the cells\' alignment, and the preview fetches nothing else', async () => {
    const markdown = await page.evaluate((source) => window.markdownHarness.htmlFileToMarkdown(new TextEncoder().encode(source)), hostilePage());
    expect(markdown).not.toMatch(/style=|background|srcset|poster/);
    expect(markdown).toContain('<th colspan="2" align="center">merged</th>');
    expect(markdown).toContain('| n | m |\n| ---: | --- |\n| 1 | 2 |');

    const before = await page.evaluate(() => window.markdownHarness.renders);
    await page.evaluate((text) => window.markdownHarness.show(text), markdown);
    await page.waitForFunction((count) => window.markdownHarness.renders > count, before);
    // Both images have loaded from the server, so the table has been laid out and styled.
    await page.waitForFunction(() => {
      const shown = Array.from(document.querySelectorAll<HTMLImageElement>('.markdown-body img'));
      return shown.length === 2 && shown.every((image) => image.complete && image.naturalWidth > 0);
    });
    const fetched = await page.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name));
    expect(fetched.filter((address) => address.startsWith(origin)).sort()).toEqual([`${origin}/image.png`, `${origin}/picture.png`]);
    expect(requests.sort()).toEqual(['/image.png', '/picture.png']);
  });
});
