// Imported files through the real sanitiser in Chromium: a hostile Word document's links.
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
