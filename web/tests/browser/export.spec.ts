// The export article, the standalone page and the print frame in a real browser, on a test page with the
// interface's stylesheets, against a local image server.
import { execFileSync } from 'node:child_process';
import vue from '@vitejs/plugin-vue';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { welcomeDocument } from '../../store/welcomeDocument';
import { launchBrowser } from './browser';
import type { StaticServer } from './staticServer';
import { serveBuiltPage } from './pageBuild';

const PNG_BASE64 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const PNG_DATA_URL = `data:image/png;base64,${PNG_BASE64}`;

let browser: Browser;
let page: StaticServer;
let images: { url: string; close(): Promise<void> };
let scratch: string;

// Images from another origin, as the shell's asset protocol serves them: one that loads, one that is
// missing, one whose body is no image, and one that never answers.
async function serveImages() {
  const hanging = new Set<ServerResponse>();
  const server: Server = createServer((request: IncomingMessage, response: ServerResponse) => {
    response.setHeader('Access-Control-Allow-Origin', '*');
    const path = new URL(request.url ?? '/', 'http://localhost').pathname;
    if (path === '/ok.png') {
      response.writeHead(200, { 'Content-Type': 'image/png' }).end(Buffer.from(PNG_BASE64, 'base64'));
    } else if (path === '/text.png') {
      response.writeHead(200, { 'Content-Type': 'image/png' }).end('this is no picture');
    } else if (path === '/hang.png') {
      hanging.add(response);
    } else {
      response.writeHead(404).end('missing');
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise<void>((resolve) => {
        hanging.clear();
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

beforeAll(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'quillbay-export-'));
  [page, images, browser] = await Promise.all([
    serveBuiltPage(fileURLToPath(new URL('./export-page', import.meta.url)), [vue()]),
    serveImages(),
    launchBrowser(),
  ]);
});

afterAll(async () => {
  await browser?.close();
  await page?.close();
  await images?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

/** Runs `body` on a fresh export page of the given window width; the page must not have failed. */
async function withPage(body: (page: Page) => Promise<void>, width = 1440): Promise<void> {
  const context = await browser.newContext({ viewport: { width, height: 900 } });
  const tab = await context.newPage();
  const errors: string[] = [];
  tab.on('pageerror', (error) => errors.push(error.message));
  try {
    await tab.goto(page.url);
    await tab.waitForFunction(() => !!window.exportHarness);
    await body(tab);
    expect(errors).toEqual([]);
  } finally {
    await context.close();
  }
}

/** Builds the export article of `markdown`; answers what the test needs to know about it. */
function exportArticle(tab: Page, markdown: string) {
  return tab.evaluate(async (text) => {
    const article = await window.exportHarness.renderExportDocument(text, null);
    const rect = article.getBoundingClientRect();
    const paragraph = article.querySelector('p');
    return {
      inBody: article.parentElement === document.body,
      className: article.className,
      left: rect.left,
      width: rect.width,
      columnWidth: paragraph ? paragraph.getBoundingClientRect().width : null,
      imageSources: Array.from(article.querySelectorAll('img'), (image) => image.getAttribute('src')),
      imagesLoaded: Array.from(article.querySelectorAll('img'), (image) => image.complete && image.naturalWidth > 0),
      loading: Array.from(article.querySelectorAll('img'), (image) => image.loading),
      diagrams: Array.from(article.querySelectorAll('.mermaid'), (diagram) => diagram.querySelector(':scope > svg') !== null),
      markers: Array.from(article.querySelectorAll('*')).flatMap((element) =>
        element.getAttributeNames().filter((name) => name.startsWith('data-quillbay-')),
      ),
      headingIds: Array.from(article.querySelectorAll('h1,h2,h3'), (heading) => heading.id),
      blockWrappers: article.querySelectorAll('[data-quillbay-block]').length,
      math: article.querySelectorAll('.katex math').length,
    };
  }, markdown);
}

/** Fails the export of `markdown`; answers the failure and how many export articles are left in the page. */
function failedExport(tab: Page, markdown: string) {
  return tab.evaluate(async (text) => {
    const started = performance.now();
    try {
      await window.exportHarness.renderExportDocument(text, null);
      return { failed: false, name: '', message: '', seconds: 0, articles: 0 };
    } catch (error) {
      return {
        failed: true,
        name: (error as Error).name,
        message: (error as Error).message,
        seconds: (performance.now() - started) / 1000,
        articles: document.querySelectorAll('article').length,
      };
    }
  }, markdown);
}

describe('export article', () => {
  it('holds the whole document drawn, with images inlined and no editing markers, off-screen', async () => {
    const markdown = [
      '# Report',
      '',
      'Energy $E=mc^2$ and [a link](#report).',
      '',
      '```mermaid',
      'graph TD',
      '  A --> B',
      '```',
      '',
      `![served](${images.url}/ok.png)`,
      '',
      `![inline](${PNG_DATA_URL})`,
      '',
      '## Report',
    ].join('\n');
    await withPage(async (tab) => {
      const article = await exportArticle(tab, markdown);
      expect(article).toMatchObject({
        inBody: true,
        className: 'markdown-body export-document',
        left: -100000,
        width: 900,
        diagrams: [true],
        markers: [],
        headingIds: ['report', 'report-1'],
        blockWrappers: 0,
        math: 1,
        loading: ['eager', 'eager'],
        imagesLoaded: [true, true],
      });
      expect(article.imageSources).toEqual([PNG_DATA_URL, PNG_DATA_URL]);
    });
  });

  it('of the welcome document has its diagram drawn and its formula typeset', async () => {
    await withPage(async (tab) => {
      const article = await exportArticle(tab, welcomeDocument);
      expect(article.diagrams).toEqual([true]);
      expect(article.math).toBeGreaterThan(0);
      expect(article.markers).toEqual([]);
    });
  });

  it('of a document without images or diagrams holds just the rendered text', async () => {
    await withPage(async (tab) => {
      const article = await exportArticle(tab, 'Just *text*.');
      expect(article).toMatchObject({ imageSources: [], diagrams: [], markers: [], inBody: true });
    });
  });

  it.each([
    ['a missing image with alternative text', `![the chart](/missing.png)`, (m: string) => m === '无法读取导出图片：the chart'],
    ['a missing image without', `![](/missing.png)`, (m: string, url: string) => m === `无法读取导出图片：${url}/missing.png`],
    ['an image whose body is no picture', `![x](/text.png)`, (_m: string, _u: string, name: string) => name === 'EncodingError'],
    ['a diagram the library rejects', '```mermaid\nthis is no diagram (((\n```', (m: string) => m !== '' && !m.includes('[object')],
  ])('fails on %s with its text and leaves no article', async (_case, markdown, fits) => {
    await withPage(async (tab) => {
      const failure = await failedExport(tab, markdown.replace('(/', `(${images.url}/`));
      expect(failure.failed).toBe(true);
      expect(fits(failure.message, images.url, failure.name), `${failure.name}: ${failure.message}`).toBe(true);
      expect(failure.articles).toBe(0);
    });
  });

  it('fails on an image server that never answers after its 15 seconds, leaving no article', async () => {
    await withPage(async (tab) => {
      const failure = await failedExport(tab, `![late](${images.url}/hang.png)`);
      expect(failure).toMatchObject({ failed: true, name: 'TimeoutError', articles: 0 });
      expect(failure.message).not.toBe('');
      expect(failure.seconds).toBeGreaterThanOrEqual(14.9);
    });
  });
});

describe('export article look', () => {
  it.each([980, 1440, 1920])('has an 852-pixel text column in a window %i pixels wide', async (width) => {
    await withPage(async (tab) => {
      expect((await exportArticle(tab, 'A paragraph.')).columnWidth).toBe(852);
    }, width);
  });

  it('stays light with the dark theme on', async () => {
    await withPage(async (tab) => {
      await tab.evaluate(() => window.exportHarness.setDark(true));
      await exportArticle(tab, '# Heading\n\nText with `code`.');
      const colours = await tab.evaluate(() => {
        const article = document.querySelector('article')!;
        const style = getComputedStyle(article);
        return {
          background: style.backgroundColor,
          color: style.color,
          text: style.getPropertyValue('--text').trim(),
          code: style.getPropertyValue('--code').trim(),
          heading: getComputedStyle(article.querySelector('h1')!).color,
          rootText: getComputedStyle(document.documentElement).getPropertyValue('--text').trim(),
        };
      });
      expect(colours).toEqual({
        background: 'rgb(255, 255, 255)',
        color: 'rgb(36, 39, 43)',
        text: '#24272b',
        code: '#f3f4f6',
        heading: 'rgb(36, 39, 43)',
        rootText: '#e8eaed',
      });
    });
  });
});

describe('standalone page', () => {
  it('prints on A4 pages with the formula once and the table header on every page of the table', async () => {
    const rows = Array.from({ length: 90 }, (_, i) => `| row ${i} | value ${i} |`).join('\n');
    const markdown = `# Long report\n\nThe sum $\\alpha+\\beta$ holds.\n\n## The table\n\n| Key column | Value column |\n| --- | --- |\n${rows}\n\n## After the table\n\nEnd.`;
    await withPage(async (tab) => {
      const html = await tab.evaluate(async (text) => {
        const article = await window.exportHarness.renderExportDocument(text, null);
        return window.exportHarness.standaloneHtml(article.innerHTML, 'long.md');
      }, markdown);
      const printed = await browser.newPage();
      try {
        await printed.setContent(html);
        const pdf = join(scratch, 'standalone.pdf');
        writeFileSync(pdf, await printed.pdf({ preferCSSPageSize: true }));
        const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
        expect(info).toMatch(/Page size:\s+59[45](\.\d+)? x 84[12](\.\d+)? pts \(A4\)/);
        const pages = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }).split('\f').filter((text) => text.trim());
        const text = pages.join('\n');
        for (const heading of ['Long report', 'The table', 'After the table']) expect(text).toContain(heading);
        // MathML draws a lone identifier in mathematical italic.
        expect(text.match(/[α𝛼]/gu)).toHaveLength(1);
        const tablePages = pages.filter((pageText) => /row \d+/.test(pageText));
        expect(tablePages.length).toBeGreaterThan(1);
        for (const pageText of tablePages) expect(pageText).toContain('Key column');
      } finally {
        await printed.close();
      }
    });
  });
});

describe('print frame', () => {
  it('runs nothing of hostile Markdown', async () => {
    const markdown = [
      '<script>top.hostile = "script"</script>',
      '<details open ontoggle="top.hostile = \'handler\'"><summary>s</summary>x</details>',
      '<svg><animate onbegin="top.hostile = \'svg\'" attributeName="x" dur="1s"/></svg>',
      '[click](javascript:top.hostile=\'link\')',
      '<a href="javascript:top.hostile=\'raw link\'">raw</a>',
    ].join('\n\n');
    await withPage(async (tab) => {
      const frame = await tab.evaluate(async (text) => {
        const body = await window.exportHarness.renderMarkdown(text, null);
        await window.exportHarness.printHtml(window.exportHarness.standaloneHtml(body, 'hostile.md'));
        const framePage = document.querySelector('iframe')!.contentDocument!;
        // Give a handler that survived its chance to run: the details element's toggle comes a task later.
        await new Promise((resolve) => setTimeout(resolve, 0));
        await new Promise((resolve) => requestAnimationFrame(resolve));
        return {
          title: framePage.title,
          ran: (window as unknown as { hostile?: string }).hostile ?? null,
          scripts: framePage.querySelectorAll('script').length,
          handlers: Array.from(framePage.querySelectorAll('*')).flatMap((element) =>
            element.getAttributeNames().filter((name) => name.startsWith('on')),
          ),
          links: Array.from(framePage.querySelectorAll('a'), (link) => link.getAttribute('href')),
        };
      }, markdown);
      expect(frame).toMatchObject({ title: 'hostile.md', ran: null, scripts: 0, handlers: [] });
      expect(frame.links.filter((href) => href?.toLowerCase().startsWith('javascript:'))).toEqual([]);
    });
  });
});
