// The export article, the standalone page, the print frame, and the PNG and image PDF of the article in
// a real browser, on a test page with the interface's stylesheets, against a local image server.
import { execFileSync } from 'node:child_process';
import vue from '@vitejs/plugin-vue';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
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

  it('holds what the whole text rendered in one piece gives, references and repeated headings included', async () => {
    const markdown = [
      '# Notes',
      'A [reference link][later] and a [shortcut] to it, `code` and $a^2$.',
      '- a tight\n- list\n\n  with a loose item',
      '| a | b |\n|---|---|\n| 1 | 2 |',
      '```ts\nconst x = 1;\n\nconst y = 2;\n```',
      '# Notes',
      '$$\nx = 1\n$$',
      'Inline <span title="t">raw html</span> and ==marked==.',
      '## Notes',
      '[later]: https://example.com/later',
      '[shortcut]: https://example.com/shortcut',
    ].join('\n\n');
    await withPage(async (tab) => {
      const both = await tab.evaluate(async (text) => {
        const whole = document.createElement('div');
        whole.innerHTML = await window.exportHarness.renderMarkdown(text, null);
        for (const element of Array.from(whole.querySelectorAll('*'))) {
          for (const name of element.getAttributeNames()) if (name.startsWith('data-quillbay-')) element.removeAttribute(name);
        }
        const article = await window.exportHarness.renderExportDocument(text, null);
        return { article: article.innerHTML, whole: whole.innerHTML };
      }, markdown);
      expect(both.article).toContain('href="https://example.com/later"');
      expect(both.article).toContain('id="notes-2"');
      expect(both.article.replace(/>\s+</g, '><')).toBe(both.whole.replace(/>\s+</g, '><'));
    });
  });

  it('of a long document holds every block in order, laid out in the page', async () => {
    const markdown = Array.from({ length: 1_000 }, (_, index) => `Paragraph ${index}.`).join('\n\n');
    await withPage(async (tab) => {
      const blocks = await tab.evaluate(async (text) => {
        const article = await window.exportHarness.renderExportDocument(text, null);
        const paragraphs = Array.from(article.querySelectorAll(':scope > p'), (p) => p.textContent);
        return { paragraphs, height: article.scrollHeight, inBody: article.parentElement === document.body };
      }, markdown);
      expect(blocks.paragraphs).toEqual(Array.from({ length: 1_000 }, (_, index) => `Paragraph ${index}.`));
      expect(blocks.inBody).toBe(true);
      expect(blocks.height).toBeGreaterThan(1_000 * 27);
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

// The PNG and the image PDF of real export articles, with the real html-to-image and jsPDF, read back
// with poppler's tools and from the PNG's own bytes.
const SECTION = [
  '## 第 N 节 Section',
  '',
  '这是一段中文文字，用来检查导出的图片。Latin text follows the Chinese text, with **bold** and `code`.',
  '',
  '- 第一项 first item',
  '- 第二项 second item',
  '',
  '| 名称 | value |',
  '|---|---|',
  '| 甲 | 1 |',
  '',
  '```',
  'const answer = 42;',
  '```',
  '',
].join('\n');

interface Made {
  /** The article's CSS scroll height. */
  height: number;
  base64: string;
}

/**
 * Builds an export article of repeated sections at least `minHeight` CSS px tall (or of `markdown`) and
 * makes its picture as `format` with `ratio`; answers the article's height and the file's bytes.
 */
function makePicture(tab: Page, format: 'png' | 'pdf', options: { minHeight?: number; markdown?: string; ratio?: string; dark?: boolean }) {
  return tab.evaluate(
    async ({ format, minHeight, markdown, ratio, dark, section }) => {
      const harness = window.exportHarness;
      harness.setDark(dark);
      const article = await harness.renderExportDocument(markdown ?? Array.from({ length: 10 }, (_, index) => section.replace('N', String(index))).join(''), null);
      const template = Array.from(article.children, (child) => child.cloneNode(true));
      while (article.scrollHeight < minHeight) article.append(...template.map((node) => node.cloneNode(true)));
      const size = harness.pictureSize(format === 'png' ? (ratio as 'auto') : null, article);
      const bytes = format === 'png' ? await harness.articlePng(article, size) : await harness.articlePdf(article, size);
      const height = article.scrollHeight;
      article.remove();
      const url = await new Promise<string>((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result as string);
        reader.readAsDataURL(new Blob([bytes]));
      });
      return { height, base64: url.slice(url.indexOf(',') + 1) };
    },
    { format, minHeight: options.minHeight ?? 0, markdown: options.markdown, ratio: options.ratio ?? 'auto', dark: options.dark ?? false, section: SECTION },
  ) as Promise<Made>;
}

function pngHeader(bytes: Buffer): { width: number; height: number } {
  expect(bytes.subarray(12, 16).toString('latin1')).toBe('IHDR');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

/** The RGB pixels of one of our own PNGs (its rows carry the filter 0). */
function pngPixels(bytes: Buffer) {
  const { width, height } = pngHeader(bytes);
  const idat: Buffer[] = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    if (bytes.subarray(at + 4, at + 8).toString('latin1') === 'IDAT') idat.push(bytes.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const rows = inflateSync(Buffer.concat(idat));
  const rowBytes = 1 + width * 3;
  expect(rows.length).toBe(rowBytes * height);
  /** The darkest channel value in the rows from `top` to `bottom`. */
  const darkest = (top: number, bottom: number) => {
    let least = 255;
    for (let row = top; row < bottom; row++) {
      for (let at = row * rowBytes + 1; at < (row + 1) * rowBytes; at++) least = Math.min(least, rows[at]!);
    }
    return least;
  };
  return { width, height, darkest };
}

function writeScratch(name: string, base64: string): string {
  const path = join(scratch, name);
  writeFileSync(path, Buffer.from(base64, 'base64'));
  return path;
}

/** Each page's darkest grey, from poppler's rendering of the PDF at a low resolution. */
function pageInk(pdf: string, name: string): number[] {
  const prefix = join(scratch, name);
  execFileSync('pdftoppm', ['-r', '12', '-gray', pdf, prefix]);
  return readdirSync(scratch)
    .filter((file) => file.startsWith(`${name}-`) && file.endsWith('.pgm'))
    .sort()
    .map((file) => {
      const image = readFileSync(join(scratch, file));
      // "P5\n<w> <h>\n255\n" then one byte a pixel.
      const header = image.toString('latin1', 0, 40).match(/^P5\s+\d+\s+\d+\s+\d+\s/)![0];
      return Math.min(...image.subarray(header.length));
    });
}

const PAGE_CSS_HEIGHT = (841.89 * 900) / 595.28;

describe('the image PDF', () => {
  it.each([5_000, 20_000, 40_000])('of an article about %i CSS px tall has ceil(h ÷ P) A4 pages, 1,800 px wide, all inked', async (target) => {
    await withPage(async (tab) => {
      const made = await makePicture(tab, 'pdf', { minHeight: target });
      const pdf = writeScratch(`doc-${target}.pdf`, made.base64);
      const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
      const pages = Math.ceil(made.height / PAGE_CSS_HEIGHT);
      expect(info).toMatch(new RegExp(`Pages:\\s+${pages}\\n`));
      expect(info).toMatch(/Page size:\s+595\.2\d* x 841\.8\d* pts \(A4\)/);
      const images = execFileSync('pdfimages', ['-list', pdf], { encoding: 'utf8' }).trim().split('\n').slice(2);
      expect(images).toHaveLength(pages);
      for (const line of images) expect(line.split(/\s+/)[4]).toBe('1800');
      const ink = pageInk(pdf, `doc-${target}`);
      expect(ink).toHaveLength(pages);
      expect(ink.filter((grey) => grey > 200)).toEqual([]);
      // Deflated page pictures, not raw pixels (about 13.7 MB a page).
      expect(Buffer.from(made.base64, 'base64').length / pages).toBeLessThan(1_000_000);
    });
  });
});

describe('the PNG', () => {
  it.each([5_000, 20_000, 40_000])('of an article about %i CSS px tall is 1800 × 2h', async (target) => {
    await withPage(async (tab) => {
      const made = await makePicture(tab, 'png', { minHeight: target });
      expect(made.height).toBeGreaterThanOrEqual(target);
      expect(pngHeader(Buffer.from(made.base64, 'base64'))).toEqual({ width: 1800, height: made.height * 2 });
    });
  });

  it('at 9:16 of a short document is 2160 × 3840, the text at the top and white below', async () => {
    await withPage(async (tab) => {
      const made = await makePicture(tab, 'png', { markdown: '# 标题 Title\n\nA short text.', ratio: '9:16' });
      const png = pngPixels(Buffer.from(made.base64, 'base64'));
      expect([png.width, png.height]).toEqual([2160, 3840]);
      expect(png.darkest(0, 400)).toBeLessThan(80);
      expect(png.darkest(made.height * 2 + 2, 3840)).toBe(255);
    });
  });

  it('at 16:9 of a tall document is 3,200 px wide and as tall as the text laid out at that width', async () => {
    await withPage(async (tab) => {
      const made = await makePicture(tab, 'png', { minHeight: 3_000, ratio: '16:9' });
      const { width, height } = pngHeader(Buffer.from(made.base64, 'base64'));
      expect(width).toBe(3200);
      expect(height).toBe(made.height * 2);
    });
  });

  /**
   * The picture as it was made before: html-to-image's PNG of the whole article in one piece, every
   * computed property copied. Made on a page of its own, as html-to-image keeps the first list of
   * properties a page asks for.
   */
  async function wholePicture(markdown: string): Promise<string> {
    let url = '';
    await withPage(async (tab) => {
      url = await tab.evaluate(async (text) => {
        const harness = window.exportHarness;
        const article = await harness.renderExportDocument(text, null);
        const size = harness.pictureSize(null, article);
        const canvas = await harness.wholePicture(article, {
          backgroundColor: '#ffffff',
          pixelRatio: 2,
          width: size.width,
          height: size.height,
          style: { position: 'static', left: 'auto', top: 'auto', overflow: 'visible' },
        });
        return canvas.toDataURL('image/png');
      }, markdown);
    });
    return url;
  }

  // html-to-image's copy of a long element drifts a few pixels from the page's layout on its way down
  // (a slice starts again where the page has it), so strips are held against each other at the best of
  // a few vertical offsets.
  it("looks like html-to-image's picture of the whole article in one piece, across every cut between slices", async () => {
    const rich = [
      SECTION,
      'Inline $\\frac{a}{b}+\\sqrt{x^2}$ math, ==marked== and *emphasis*.',
      '',
      '> A quotation\n> over two lines.',
      '',
      '$$\n\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}\n$$',
      '',
      '1. one\n2. two',
      '',
      '---',
      '',
    ].join('\n');
    await withPage(async (tab) => {
      const markdown = Array.from({ length: 8 }, (_, index) => rich.replace('N', String(index))).join('');
      const reference = await wholePicture(markdown);
      const compared = await tab.evaluate(async ({ markdown, reference }) => {
        const { size, sliced, whole } = await window.exportHarness.picturePair(markdown, reference);
        // Both at a quarter of the CSS size, one grey value a pixel: a drift of a fraction of a pixel
        // then changes no pixel by much.
        const width = Math.round(size.width / 4);
        const height = Math.round(size.height / 4);
        const grey = (picture: CanvasImageSource) => {
          const canvas = document.createElement('canvas');
          canvas.width = width;
          canvas.height = height;
          const context = canvas.getContext('2d')!;
          context.imageSmoothingQuality = 'high';
          context.drawImage(picture, 0, 0, width, height);
          const rgba = context.getImageData(0, 0, width, height).data;
          return Uint8Array.from({ length: rgba.length / 4 }, (_, at) => (rgba[at * 4]! + rgba[at * 4 + 1]! + rgba[at * 4 + 2]!) / 3);
        };
        const ours = grey(sliced);
        const theirs = grey(whole);
        const STRIP = 10;
        const SHIFT = 6;
        let difference = 0;
        let ink = 0;
        for (let top = 0; top < height; top += STRIP) {
          const bottom = Math.min(height, top + STRIP);
          let least = Infinity;
          for (let shift = -SHIFT; shift <= SHIFT; shift++) {
            let sum = 0;
            for (let row = top; row < bottom; row++) {
              const other = Math.min(height - 1, Math.max(0, row + shift));
              for (let column = 0; column < width; column++) sum += Math.abs(ours[row * width + column]! - theirs[other * width + column]!);
            }
            least = Math.min(least, sum);
          }
          difference += least;
          for (let at = top * width; at < bottom * width; at++) ink += 255 - theirs[at]!;
        }
        return { cssHeight: size.height, sliced: [sliced.width, sliced.height], whole: [whole.width, whole.height], difference, ink };
      }, { markdown, reference });
      // Several slices, so that the picture crosses cuts; within the one canvas the whole picture takes.
      expect(compared.cssHeight).toBeGreaterThan(4_500);
      expect(compared.cssHeight).toBeLessThan(8_192);
      expect(compared.sliced).toEqual(compared.whole);
      // About 0.12 from the drift; a slice left out of four fails it.
      expect(compared.difference / compared.ink).toBeLessThan(0.15);
    });
  });

  it('of bars that html-to-image copies without drift is the same picture as in one piece, but for snapped edges', async () => {
    const bars = Array.from(
      { length: 110 },
      (_, index) => `<div style="height:${20 + (index % 5) * 7.25}px;margin:${5 + (index % 3)}px 0 9px;background:#000"></div>`,
    ).join('\n\n');
    const reference = await wholePicture(bars);
    await withPage(async (tab) => {
      const compared = await tab.evaluate(async ({ markdown, reference }) => {
        const { size, sliced, whole } = await window.exportHarness.picturePair(markdown, reference);
        const canvas = document.createElement('canvas');
        canvas.width = whole.width;
        canvas.height = whole.height;
        const context = canvas.getContext('2d')!;
        context.drawImage(sliced, 0, 0);
        const ours = context.getImageData(0, 0, canvas.width, canvas.height).data;
        context.clearRect(0, 0, canvas.width, canvas.height);
        context.drawImage(whole, 0, 0);
        const theirs = context.getImageData(0, 0, canvas.width, canvas.height).data;
        let black = 0;
        const rows = new Set<number>();
        for (let at = 0; at < ours.length; at += 4) {
          if (Math.abs(ours[at]! - theirs[at]!) > 32) rows.add(Math.floor(at / 4 / canvas.width));
          if (theirs[at]! < 32) black++;
        }
        return { cssHeight: size.height, differingRows: rows.size, black, pixels: ours.length / 4, rows: canvas.height };
      }, { markdown: bars, reference });
      expect(compared.cssHeight).toBeGreaterThan(4_500);
      expect(compared.black).toBeGreaterThan(compared.pixels / 2);
      // Some bar edges snap one CSS pixel apart in the two renderings (about 0.7 % of the rows); a slice
      // drawn a few pixels out of place moves every edge in it, one left out a quarter of the rows.
      expect(compared.differingRows / compared.rows).toBeLessThan(0.02);
    });
  });

  it('keeps the light colours in the dark theme: white paper, dark text', async () => {
    await withPage(async (tab) => {
      const made = await makePicture(tab, 'png', { markdown: '# 标题 Title\n\nA short text.', dark: true });
      const png = pngPixels(Buffer.from(made.base64, 'base64'));
      // The padding at the top left is paper; the heading is dark ink.
      expect(png.darkest(0, 40)).toBe(255);
      expect(png.darkest(0, 200)).toBeLessThan(80);
    });
  });
});
