// Parts loaded on first use, in a real browser: a chunk that cannot be loaded reaches the user as a
// message, loses nothing, and the workbench keeps working.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, openWorkbenchPage } from './browser';

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

describe('a part whose chunk fails to load', () => {
  it.each([
    { part: 'the open chooser', chunk: /\/assets\/OpenChooserDialog-[^/]*\.js$/, message: '打开对话框加载失败：', open: '.wide-action' },
    { part: 'the emoji picker', chunk: /\/assets\/EmojiPicker-[^/]*\.js$/, message: 'Emoji 选择器加载失败：', open: 'button[aria-label="插入 Emoji"]' },
  ])('reports $part, keeps the workbench working and loads it at the next try', async ({ chunk, message, open }) => {
    const opened = await openWorkbenchPage(browser);
    const { page } = opened;
    try {
      await page.locator('.app-shell .topbar').waitFor();
      const chunkRequests: string[] = [];
      page.on('request', (request) => {
        if (chunk.test(request.url())) chunkRequests.push(request.url());
      });
      await page.route(chunk, (route) => route.abort('failed'));
      const field = page.locator('.filename-input');
      await field.fill('kept.md');

      const opener = page.locator(open).first();
      await opener.click();
      const shown = page.locator('.n-message', { hasText: message });
      await shown.waitFor();
      expect(await shown.innerText()).toMatch(new RegExp(`^${message}\\S`));
      const triedFirst = chunkRequests.length;
      expect(triedFirst).toBeGreaterThan(0);
      expect(await page.locator('.n-dialog, .emoji-picker').count()).toBe(0);
      // the request was undone: the toggle is not left active
      expect(await opener.getAttribute('class')).not.toMatch(/\bactive\b/);

      // nothing was lost and the page still answers
      expect(await field.inputValue()).toBe('kept.md');
      await page.locator('.tab-new').click();
      await expect.poll(() => page.locator('.document-tab').count()).toBe(2);
      await page.locator('.document-tab .tab-main').first().click();
      expect(await field.inputValue()).toBe('kept.md');

      // once the chunk can be had, the next try loads it
      await page.unroute(chunk);
      await opener.click();
      await page.locator('.n-dialog__title, .emoji-picker').first().waitFor();
      expect(chunkRequests.length).toBeGreaterThan(triedFirst);
      // the only errors were the failed chunk's
      expect(opened.errors.filter((error) => !/Failed to (load resource|fetch dynamically imported module)/.test(error))).toEqual([]);
    } finally {
      await opened.close();
    }
  });
});

describe('the narrow layout’s file menu', () => {
  it('comes with the first narrow layout, in place of its stand-in, and opens on a click made while it loads', async () => {
    const opened = await openWorkbenchPage(browser, { width: 1440 });
    const { page } = opened;
    try {
      const menuChunk = /\/assets\/FileMenu-[^/]*\.js$/;
      const requested: string[] = [];
      page.on('request', (request) => {
        if (menuChunk.test(request.url())) requested.push(request.url());
      });
      await page.locator('.app-shell .topbar').waitFor();
      await page.locator('.markdown-body .mermaid svg').waitFor();
      // wide: the trigger is hidden and its menu never loaded
      expect(requested).toEqual([]);
      expect(await page.locator('.compact-actions').count()).toBe(1);

      // narrow: the menu loads (slowly here), and a click on its stand-in meanwhile still opens it
      await page.route(menuChunk, async (route) => {
        await new Promise((resolve) => setTimeout(resolve, 500));
        await route.continue();
      });
      await page.setViewportSize({ width: 1100, height: 900 });
      await page.locator('.compact-actions .icon-button').click();
      const menu = page.getByRole('menu', { name: '文件操作' });
      await menu.waitFor();
      expect(await menu.getByRole('menuitem').allInnerTexts()).toEqual(['打开', '导入', '导出', '另存为']);
      expect(requested).toHaveLength(1);
      // one trigger all along, and it stays when the layout is wide again
      expect(await page.locator('.compact-actions').count()).toBe(1);
      await page.keyboard.press('Escape');
      await page.setViewportSize({ width: 1440, height: 900 });
      expect(await page.locator('.compact-actions').count()).toBe(1);
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });
});
