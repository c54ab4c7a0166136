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
    return {
      inPage: article.isConnected,
      ownDocument: article.ownerDocument !== document,
      className: article.className,
      imageSources: Array.from(article.querySelectorAll('img'), (image) => image.getAttribute('src')),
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

/** The article of `markdown` laid out as a picture lays it out: a copy of it off-screen in the page. */
function laidOutArticle(tab: Page, markdown: string) {
  return tab.evaluate(async (text) => {
    const article = await window.exportHarness.renderExportDocument(text, null);
    const copy = window.exportHarness.offscreenCopy(article, 900);
    copy.append(...Array.from(article.childNodes, (node) => node.cloneNode(true)));
    const rect = copy.getBoundingClientRect();
    const paragraph = copy.querySelector('p');
    const style = getComputedStyle(copy);
    const found = {
      left: rect.left,
      width: rect.width,
      columnWidth: paragraph ? paragraph.getBoundingClientRect().width : null,
      background: style.backgroundColor,
      color: style.color,
      text: style.getPropertyValue('--text').trim(),
      code: style.getPropertyValue('--code').trim(),
      heading: copy.querySelector('h1') ? getComputedStyle(copy.querySelector('h1')!).color : null,
      rootText: getComputedStyle(document.documentElement).getPropertyValue('--text').trim(),
    };
    copy.remove();
    return found;
  }, markdown);
}

/** Fails the export of `markdown`; answers the failure. */
function failedExport(tab: Page, markdown: string) {
  return tab.evaluate(async (text) => {
    const started = performance.now();
    try {
      await window.exportHarness.renderExportDocument(text, null);
      return { failed: false, name: '', message: '', seconds: 0 };
    } catch (error) {
      return {
        failed: true,
        name: (error as Error).name,
        message: (error as Error).message,
        seconds: (performance.now() - started) / 1000,
      };
    }
  }, markdown);
}

describe('export article', () => {
  it('holds the whole document drawn, with images inlined and no editing markers, in a document of its own', async () => {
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
        inPage: false,
        ownDocument: true,
        className: 'markdown-body export-document',
        diagrams: [true],
        markers: [],
        headingIds: ['report', 'report-1'],
        blockWrappers: 0,
        math: 1,
        loading: ['eager', 'eager'],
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

  it('of a long document holds every block in order, and as its inner HTML writes it', async () => {
    const markdown = Array.from({ length: 3_000 }, (_, index) => `Paragraph ${index} &amp; <i>x</i>\u00a0y.`).join('\n\n');
    await withPage(async (tab) => {
      const blocks = await tab.evaluate(async (text) => {
        const article = await window.exportHarness.renderExportDocument(text, null);
        const paragraphs = Array.from(article.querySelectorAll(':scope > p'), (p) => p.textContent);
        const written = await window.exportHarness.articleHtml(article);
        return { paragraphs, same: written === article.innerHTML, inPage: article.isConnected };
      }, markdown);
      expect(blocks.paragraphs).toEqual(Array.from({ length: 3_000 }, (_, index) => `Paragraph ${index} & x\u00a0y.`));
      expect(blocks.same).toBe(true);
      expect(blocks.inPage).toBe(false);
    });
  });

  it('of a document without images or diagrams holds just the rendered text', async () => {
    await withPage(async (tab) => {
      const article = await exportArticle(tab, 'Just *text*.');
      expect(article).toMatchObject({ imageSources: [], diagrams: [], markers: [], inPage: false });
    });
  });

  it.each([
    ['a missing image with alternative text', `![the chart](/missing.png)`, (m: string) => m === '无法读取导出图片：the chart'],
    ['a missing image without', `![](/missing.png)`, (m: string, url: string) => m === `无法读取导出图片：${url}/missing.png`],
    ['an image whose body is no picture', `![x](/text.png)`, (_m: string, _u: string, name: string) => name === 'EncodingError'],
    ['a diagram the library rejects', '```mermaid\nthis is no diagram (((\n```', (m: string) => m !== '' && !m.includes('[object')],
  ])('fails on %s with its text', async (_case, markdown, fits) => {
    await withPage(async (tab) => {
      const failure = await failedExport(tab, markdown.replace('(/', `(${images.url}/`));
      expect(failure.failed).toBe(true);
      expect(fits(failure.message, images.url, failure.name), `${failure.name}: ${failure.message}`).toBe(true);
    });
  });

  it('fails on an image server that never answers after its 15 seconds', async () => {
    await withPage(async (tab) => {
      const failure = await failedExport(tab, `![late](${images.url}/hang.png)`);
      expect(failure).toMatchObject({ failed: true, name: 'TimeoutError' });
      expect(failure.message).not.toBe('');
      expect(failure.seconds).toBeGreaterThanOrEqual(14.9);
    });
  });
});

describe('export article look', () => {
  it.each([980, 1440, 1920])('has an 852-pixel text column in a window %i pixels wide', async (width) => {
    await withPage(async (tab) => {
      expect(await laidOutArticle(tab, 'A paragraph.')).toMatchObject({ left: -100000, width: 900, columnWidth: 852 });
    }, width);
  });

  it('stays light with the dark theme on', async () => {
    await withPage(async (tab) => {
      await tab.evaluate(() => window.exportHarness.setDark(true));
      const { background, color, text, code, heading, rootText } = await laidOutArticle(tab, '# Heading\n\nText with `code`.');
      const colours = { background, color, text, code, heading, rootText };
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
  /** The same file with slices cut from the whole article's layout, when asked for. */
  whole: string;
}

/**
 * Builds an export article of repeated sections at least `minHeight` CSS px tall (or of `markdown`) and
 * makes its picture as `format` with `ratio`; answers the article's height and the file's bytes, and
 * with `whole`, the file made with slices cut from the whole article laid out in the page at once.
 */
function makePicture(
  tab: Page,
  format: 'png' | 'pdf',
  options: { minHeight?: number; markdown?: string; ratio?: string; dark?: boolean; whole?: boolean },
) {
  return tab.evaluate(
    async ({ format, minHeight, markdown, ratio, dark, whole, section }) => {
      const harness = window.exportHarness;
      harness.setDark(dark);
      const article = await harness.renderExportDocument(markdown ?? Array.from({ length: 10 }, (_, index) => section.replace('N', String(index))).join(''), null);
      const template = Array.from(article.childNodes, (child) => child.cloneNode(true));
      let height = (await harness.layOutArticle(article, 900)).scrollHeight;
      while (height < minHeight) {
        // The article's padding (42 + 110 px) is there once, whatever its length.
        const copies = Math.ceil((minHeight - height) / (height - 152));
        for (let copy = 0; copy < Math.max(1, copies); copy++) article.append(...template.map((node) => node.cloneNode(true)));
        height = (await harness.layOutArticle(article, 900)).scrollHeight;
      }
      const pngRatio = ratio as 'auto';
      const bytes = format === 'png' ? await harness.articlePng(article, pngRatio) : await harness.articlePdf(article);
      const base64 = async (data: Uint8Array) => {
        const url = await new Promise<string>((resolve) => {
          const reader = new FileReader();
          reader.onload = () => resolve(reader.result as string);
          reader.readAsDataURL(new Blob([data as Uint8Array<ArrayBuffer>]));
        });
        return url.slice(url.indexOf(',') + 1);
      };
      return {
        height,
        base64: await base64(bytes),
        whole: whole ? await base64(await harness.wholeLayoutPicture(article, format, pngRatio)) : '',
      };
    },
    {
      format,
      minHeight: options.minHeight ?? 0,
      markdown: options.markdown,
      ratio: options.ratio ?? 'auto',
      dark: options.dark ?? false,
      whole: options.whole ?? false,
      section: SECTION,
    },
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

// A document of about three A4 pages with what lays out in its own ways: a heading, a table, a formula
// shown and inline, a diagram, an image, margins that collapse, a block of no height, a quotation and a
// code block taller than a group.
function richDocument(image: string): string {
  const code = Array.from({ length: 140 }, (_, index) => `line ${index}`).join('\n');
  return [
    '# 报告 Report',
    'Energy $E=mc^2$ and a [link](#report).',
    '| 名称 | value |\n|---|---|\n| 甲 | 1 |\n| 乙 | 2 |',
    '$$\n\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}\n$$',
    '```mermaid\ngraph TD\n  A[start] --> B[end]\n```',
    `![a red picture](${image})`,
    '<div></div>',
    '> A quotation\n> over two lines.',
    '## Code',
    '```\n' + code + '\n```',
    '- one\n- two\n\n  loose',
    ...Array.from({ length: 12 }, (_, index) => `Paragraph ${index} 这是一段中文文字，用来检查导出的图片。`),
    '---',
    'The end.',
  ].join('\n\n');
}

describe('laying the article out a group at a time', () => {
  let image: string;
  beforeAll(() => {
    image = `data:image/png;base64,${execFileSync('convert', ['-size', '300x120', 'xc:red', 'png:-']).toString('base64')}`;
  });

  it.each([
    ['groups of 200 px at 900 px', 900, 200],
    ['groups of 700 px at 900 px', 900, 700],
    ['the export\'s groups at 900 px', 900, undefined],
    ['groups of 300 px at a preset\'s 1080 px', 1080, 300],
  ])('puts every node where the whole article lays it out: %s', async (_case, width, groupHeight) => {
    await withPage(async (tab) => {
      const found = await tab.evaluate(
        async ({ markdown, width, groupHeight }) => {
          const harness = window.exportHarness;
          const article = await harness.renderExportDocument(markdown, null);
          const grouped = await harness.layOutArticle(article, width, groupHeight ? { groupHeight } : {});
          const whole = await harness.wholeLayout(article, width);
          const strip = ({ boxes, scrollWidth, scrollHeight }: typeof grouped) => ({ boxes, scrollWidth, scrollHeight });
          return { grouped: strip(grouped), whole: strip(whole), leftInPage: document.querySelectorAll('article').length };
        },
        { markdown: richDocument(image), width, groupHeight },
      );
      expect(found.whole.scrollHeight).toBeGreaterThan(3_000);
      expect(found.grouped).toEqual(found.whole);
      expect(found.leftInPage).toBe(0);
    });
  });

  // Both pictures come from the same slices when the places agree, so they agree to the byte; the
  // PDF's creation date and identifier are the only bytes that differ between two runs.
  it.each([
    ['png', 'auto'],
    ['png', '9:16'],
    ['pdf', 'auto'],
  ] as const)('gives the %s (%s) of a three-page document that the whole article laid out gives', async (format, ratio) => {
    await withPage(async (tab) => {
      const made = await makePicture(tab, format, { markdown: richDocument(image), ratio, whole: true });
      expect(made.height).toBeGreaterThan(2.5 * PAGE_CSS_HEIGHT);
      const bytes = (base64: string) =>
        Buffer.from(base64, 'base64').toString('latin1').replace(/\/CreationDate \([^)]*\)/, '').replace(/\/ID \[[^\]]*\]/, '');
      expect(bytes(made.base64).length).toBeGreaterThan(10_000);
      expect(bytes(made.base64) === bytes(made.whole)).toBe(true);
    });
  });
});

describe('the styles a picture copies', () => {
  it('leave out only what each copied element gets anyway: the same picture as every property copied', async () => {
    await withPage(async (tab) => {
      const found = await tab.evaluate(async (markdown) => {
        const harness = window.exportHarness;
        const article = await harness.renderExportDocument(markdown, null);
        const copy = harness.offscreenCopy(article, 900);
        copy.append(...Array.from(article.childNodes, (node) => node.cloneNode(true)));
        await Promise.all(Array.from(copy.querySelectorAll('img'), (image) => image.decode()));
        const height = Math.ceil(copy.getBoundingClientRect().height);
        // The math faces load once laid-out text asks for them; the copy is pictured as laid out with them.
        await document.fonts.ready;
        const pixels = async (trim: boolean) => {
          const address = await harness.pictureSvg(copy, 900, height, { trim });
          const image = new Image();
          image.src = address;
          await image.decode();
          const canvas = document.createElement('canvas');
          canvas.width = 900;
          canvas.height = height;
          const context = canvas.getContext('2d')!;
          context.drawImage(image, 0, 0);
          return { data: context.getImageData(0, 0, 900, height).data, chars: address.length };
        };
        const trimmed = await pixels(true);
        const full = await pixels(false);
        copy.remove();
        let differing = 0;
        let ink = 0;
        for (let at = 0; at < full.data.length; at += 4) {
          if (full.data[at] !== trimmed.data[at] || full.data[at + 1] !== trimmed.data[at + 1] || full.data[at + 2] !== trimmed.data[at + 2]) differing++;
          if (full.data[at]! < 128) ink++;
        }
        return { differing, ink, trimmedChars: trimmed.chars, fullChars: full.chars };
      }, richDocument(`data:image/png;base64,${execFileSync('convert', ['-size', '300x120', 'xc:red', 'png:-']).toString('base64')}`));
      expect(found.ink).toBeGreaterThan(10_000);
      expect(found.differing).toBe(0);
      expect(found.trimmedChars).toBeLessThan(found.fullChars);
    });
  });
});

describe('the row encoder', () => {
  it('filters and deflates in a worker: rows of several bands come out as one stream, in order', async () => {
    await withPage(async (tab) => {
      const found = await tab.evaluate(async () => {
        const encoder = await window.exportHarness.openRowEncoder();
        try {
          const deflater = await encoder.start();
          const band = (value: number) => ({ data: new Uint8ClampedArray(2 * 3 * 4).fill(value), width: 2, height: 3 });
          await deflater.write(band(10));
          await deflater.write(band(20));
          const bytes = await deflater.finish();
          let text = '';
          for (const byte of bytes) text += String.fromCharCode(byte);
          return { inWorker: encoder.inWorker, base64: btoa(text) };
        } finally {
          encoder.close();
        }
      });
      expect(found.inWorker).toBe(true);
      const row = (value: number) => [0, ...Array(6).fill(value)];
      const rows = [...row(10), ...row(10), ...row(10), ...row(20), ...row(20), ...row(20)];
      expect([...inflateSync(Buffer.from(found.base64, 'base64'))]).toEqual(rows);
    });
  });
});

describe('an HTML export', () => {
  it('never puts the article into the page: the page sees no change but the diagram library\'s own', async () => {
    const plain = '# Report\n\nEnergy $E=mc^2$.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n' + `![inline](${PNG_DATA_URL})`;
    const withDiagram = `${plain}\n\n\`\`\`mermaid\ngraph TD\n  A --> B\n\`\`\``;
    await withPage(async (tab) => {
      const seen = await tab.evaluate(async (texts) => {
        const harness = window.exportHarness;
        const results = [];
        for (const text of texts) {
          const added: string[] = [];
          const observer = new MutationObserver((records) => {
            for (const record of records) {
              for (const node of Array.from(record.addedNodes)) added.push(node instanceof Element ? node.outerHTML : node.textContent ?? '');
            }
          });
          observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
          const article = await harness.renderExportDocument(text, null);
          const page = harness.standaloneHtml(await harness.articleHtml(article), 'a.md');
          await new Promise((resolve) => setTimeout(resolve, 0));
          observer.takeRecords();
          observer.disconnect();
          results.push({ added, written: page.includes('<h1 id="report">Report</h1>') && page.includes(texts[0]!.slice(-20, -2)) });
        }
        return results;
      }, [plain, withDiagram]);
      expect(seen[0]).toEqual({ added: [], written: true });
      expect(seen[1]!.written).toBe(true);
      // The library measures the one diagram it draws in an element of its own, which holds nothing else.
      expect(seen[1]!.added.length).toBeGreaterThan(0);
      for (const html of seen[1]!.added) expect(html).not.toMatch(/Report|Energy|class="katex|<table/);
    });
  });
});

describe('the image PDF', () => {
  it.each([5_000, 20_000, 40_000])('of an article about %i CSS px tall has ceil(h ÷ P) A4 pages, 1,800 px wide, all inked', async (target) => {
    await withPage(async (tab) => {
      const made = await makePicture(tab, 'pdf', { minHeight: target, whole: target === 40_000 });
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
      if (made.whole) {
        // The pages and their ink that slices cut from the whole article's layout give.
        const whole = writeScratch(`whole-${target}.pdf`, made.whole);
        expect(execFileSync('pdfinfo', [whole], { encoding: 'utf8' })).toMatch(new RegExp(`Pages:\\s+${pages}\\n`));
        expect(ink).toEqual(pageInk(whole, `whole-${target}`));
      }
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
        const size = harness.pictureSize(null, await harness.layOutArticle(article, 900));
        const copy = harness.offscreenCopy(article, 900);
        copy.append(...Array.from(article.childNodes, (node) => node.cloneNode(true)));
        await Promise.all(Array.from(copy.querySelectorAll('img'), (image) => image.decode()));
        const canvas = await harness.wholePicture(copy, {
          backgroundColor: '#ffffff',
          pixelRatio: 2,
          width: size.width,
          height: size.height,
          style: { position: 'static', left: 'auto', top: 'auto', overflow: 'visible' },
        });
        copy.remove();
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
