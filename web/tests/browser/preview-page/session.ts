// One browser and one served preview test page for a test file, and a fresh page per test.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect } from 'vitest';
import { launchBrowser } from '../browser';
import type { StaticServer } from '../staticServer';
import { servePreviewPage } from './serve';

export interface PreviewOptions {
  editable?: boolean;
  height?: number;
}

/** Starts the browser and the page's server for the test file that calls it, and stops both after it. */
export function previewSession() {
  let browser: Browser;
  let server: StaticServer;

  beforeAll(async () => {
    server = await servePreviewPage();
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  /** Runs `body` on a fresh page whose preview shows `text` as a new document; the page must not have failed. */
  async function withPreview(text: string, body: (page: Page) => Promise<void>, options: PreviewOptions = {}): Promise<void> {
    const context = await browser.newContext({ viewport: { width: 1100, height: 900 } });
    // Grid paste reads the real clipboard.
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    try {
      await page.goto(server.url);
      await page.locator('.markdown-body').waitFor();
      await page.evaluate(
        ([content, editable, height]) => {
          window.previewHarness.setHeight(height as number);
          window.previewHarness.setEditable(editable as boolean);
          window.previewHarness.setContent(content as string, true);
        },
        [text, options.editable ?? false, options.height ?? 700] as const,
      );
      await expect.poll(() => page.evaluate(() => window.previewHarness.renders()), { timeout: 30_000 }).toBeGreaterThan(0);
      await body(page);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  }

  return { withPreview, url: () => server.url };
}
