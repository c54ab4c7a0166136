// The first screen once start-up has settled (welcome document drawn: its diagram, its formula, its
// fonts), held pixel for pixel against the reference pictures beside this file. However start-up
// is ordered, what the user ends up seeing must not change.
// QUILLBAY_WRITE_REFERENCE=1 writes the pictures of this build as the new references.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, openWorkbenchPage, screenshot } from './browser';

const referenceDir = fileURLToPath(new URL('./reference', import.meta.url));
const writeReference = process.env.QUILLBAY_WRITE_REFERENCE === '1';

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

/** Waits until the welcome document is fully drawn and nothing moves any more. */
async function settle(page: Page): Promise<void> {
  await page.locator('.app-shell .topbar').waitFor();
  await page.locator('.markdown-body .mermaid svg').waitFor();
  await page.locator('.markdown-body .quillbay-katex .katex').waitFor();
  await page.evaluate(async () => {
    await document.fonts.ready;
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    // the same picture over a few frames, and no font still on its way
    for (let i = 0; i < 5; i++) await frame();
    await document.fonts.ready;
  });
}

/**
 * The share of pixels whose colour differs by more than `tolerance` in any channel, compared in the
 * page itself (no image library needed), and the box around them.
 */
async function difference(page: Page, actual: Buffer, expected: Buffer, tolerance = 24) {
  return page.evaluate(
    async ({ a, b, tolerance }) => {
      const load = async (base64: string) => {
        const image = new Image();
        image.src = `data:image/png;base64,${base64}`;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext('2d', { willReadFrequently: true })!;
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, image.width, image.height);
      };
      const [first, second] = await Promise.all([load(a), load(b)]);
      if (first.width !== second.width || first.height !== second.height) {
        return { sizeMatches: false, share: 1, box: '' };
      }
      let differing = 0;
      let [left, top, right, bottom] = [Infinity, Infinity, -1, -1];
      for (let i = 0; i < first.data.length; i += 4) {
        for (let channel = 0; channel < 3; channel++) {
          if (Math.abs(first.data[i + channel]! - second.data[i + channel]!) > tolerance) {
            differing += 1;
            const pixel = i / 4;
            const [x, y] = [pixel % first.width, Math.floor(pixel / first.width)];
            [left, top, right, bottom] = [Math.min(left, x), Math.min(top, y), Math.max(right, x), Math.max(bottom, y)];
            break;
          }
        }
      }
      const box = differing ? `${left},${top}–${right},${bottom}` : '';
      return { sizeMatches: true, share: differing / (first.width * first.height), box };
    },
    { a: actual.toString('base64'), b: expected.toString('base64'), tolerance },
  );
}

async function holdsReference(page: Page, name: string): Promise<void> {
  const actual = await page.screenshot();
  await screenshot(page, name);
  const referencePath = join(referenceDir, `${name}.png`);
  if (writeReference) {
    mkdirSync(referenceDir, { recursive: true });
    writeFileSync(referencePath, actual);
  }
  expect(existsSync(referencePath), `reference picture ${referencePath}`).toBe(true);
  const result = await difference(page, actual, readFileSync(referencePath));
  expect(result.sizeMatches, name).toBe(true);
  // anti-aliasing may differ in a handful of pixels; a moved or missing element is thousands
  expect(result.share, `${name}: differing pixels in ${result.box}`).toBeLessThan(0.0005);
}

describe('the settled first screen', () => {
  it.each([
    { scheme: 'light', width: 1440 },
    { scheme: 'dark', width: 1440 },
    { scheme: 'light', width: 1100 },
  ] as const)('looks as it always did: $scheme at $width px', async ({ scheme, width }) => {
    const opened = await openWorkbenchPage(browser, { colorScheme: scheme, width, height: 900 });
    try {
      const { page } = opened;
      await settle(page);
      await holdsReference(page, `first-screen-${scheme}-${width}`);
      // the formula lies below the fold: the preview's end, with its typeset math
      await page.locator('.preview-pane .markdown-body').evaluate((body) => body.scrollTo(0, body.scrollHeight));
      await settle(page);
      await holdsReference(page, `first-screen-${scheme}-${width}-end`);
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });
});
