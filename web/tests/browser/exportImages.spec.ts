// The PNG and the image PDF of real export articles in Chromium, with the real html-to-image and jsPDF,
// read back with poppler's tools and from the PNG's own bytes.
import { execFileSync } from 'node:child_process';
import vue from '@vitejs/plugin-vue';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from './browser';
import type { StaticServer } from './staticServer';
import { serveBuiltPage } from './pageBuild';

let browser: Browser;
let page: StaticServer;
let scratch: string;

beforeAll(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'quillbay-export-images-'));
  [page, browser] = await Promise.all([
    serveBuiltPage(fileURLToPath(new URL('./export-page', import.meta.url)), [vue()]),
    launchBrowser(),
  ]);
});

afterAll(async () => {
  await browser?.close();
  await page?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function withPage(body: (page: Page) => Promise<void>): Promise<void> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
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
