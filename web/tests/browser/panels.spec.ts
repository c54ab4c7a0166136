// The folder panel and the workbench's dialogs in a real browser: virtual rows, the filter, and
// their look in both themes.
import vue from '@vitejs/plugin-vue';
import type { Browser, Page } from 'playwright-core';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, openWorkbenchPage, screenshot, styleOf } from './browser';
import type { StaticServer } from './staticServer';
import { serveBuiltPage } from './pageBuild';

let browser: Browser;
let server: StaticServer;

beforeAll(async () => {
  server = await serveBuiltPage(fileURLToPath(new URL('./panel-page', import.meta.url)), [vue()]);
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

/** 10,000 files in 100 folders of 100, as listed: sorted by path. */
const manyFiles = Array.from({ length: 10_000 }, (_, index) => `/notes/f${Math.floor(index / 100)}/doc${index % 100}.md`).sort();

async function withPanel(body: (page: Page) => Promise<void>, width = 1440): Promise<void> {
  const context = await browser.newContext({ viewport: { width, height: 900 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await page.goto(server.url);
    await page.locator('.file-panel').waitFor();
    await body(page);
    expect(errors).toEqual([]);
  } finally {
    await context.close();
  }
}

const rows = (page: Page) => page.locator('.file-tree .n-tree-node');

describe('the folder panel', () => {
  it('keeps few rows in the page for 10,000 files and scrolls to the last one', async () => {
    await withPanel(async (page) => {
      const flat = manyFiles.map((_, index) => `/notes/doc${String(index).padStart(5, '0')}.md`);
      await page.evaluate((files) => window.panelHarness.show('/notes', files), flat);
      await rows(page).first().waitFor();
      expect(await rows(page).count()).toBeLessThan(200);
      const scroller = page.locator('.file-tree .v-vl-container, .file-tree .v-vl').first();
      await scroller.evaluate((element) => (element.scrollTop = element.scrollHeight));
      await expect.poll(() => rows(page).last().innerText()).toBe('doc09999.md');
    });
  });

  it('expands every folder holding a match while a filter is typed', async () => {
    await withPanel(async (page) => {
      await page.evaluate((files) => window.panelHarness.show('/notes', files), manyFiles);
      await rows(page).first().waitFor();
      expect(await rows(page).allInnerTexts()).toContain('f0');
      expect(await rows(page).filter({ hasText: 'doc' }).count()).toBe(0);
      await page.locator('.file-filter input').fill('doc42');
      await expect.poll(() => rows(page).filter({ hasText: 'doc42.md' }).count()).toBeGreaterThan(1);
      const texts = await rows(page).allInnerTexts();
      expect(texts.slice(0, 4)).toEqual(['f0', 'doc42.md', 'f1', 'doc42.md']);
      // A click on an open folder still closes it while the filter stands.
      await rows(page).filter({ hasText: /^f0$/ }).click();
      await expect.poll(async () => (await rows(page).allInnerTexts()).slice(0, 3)).toEqual(['f0', 'f1', 'doc42.md']);
      await page.locator('.file-filter input').fill('');
      await expect.poll(() => rows(page).filter({ hasText: 'doc' }).count()).toBe(0);
    });
  });

  it('opens a clicked file, highlights it, and a second click on it does nothing', async () => {
    await withPanel(async (page) => {
      await page.evaluate(() => window.panelHarness.show('/notes', ['/notes/a.md', '/notes/b.md']));
      await rows(page).filter({ hasText: 'b.md' }).click();
      await expect.poll(() => page.evaluate(() => window.panelHarness.opened)).toEqual(['/notes/b.md']);
      await expect.poll(() => rows(page).filter({ hasText: 'b.md' }).getAttribute('class')).toContain('n-tree-node--selected');
      await rows(page).filter({ hasText: 'b.md' }).click();
      await rows(page).filter({ hasText: 'a.md' }).click();
      await expect.poll(() => page.evaluate(() => window.panelHarness.opened)).toEqual(['/notes/b.md', '/notes/a.md']);
      expect(await rows(page).filter({ hasText: 'b.md' }).getAttribute('class')).not.toContain('n-tree-node--selected');
    });
  });

  it.each([
    ['light', false],
    ['dark', true],
  ] as const)('looks %s', async (name, dark) => {
    await withPanel(async (page) => {
      await page.evaluate((isDark) => {
        window.panelHarness.setDark(isDark);
        window.panelHarness.show('/notes', ['/notes/a/b.md', '/notes/plan.md', '/notes/2.md', '/notes/10.md'], '/notes/plan.md');
      }, dark);
      await rows(page).first().waitFor();
      expect(await styleOf(page, '.file-panel', 'width')).toBe('248px');
      await screenshot(page, `folder-panel-${name}`);
    });
  });
});

/** Recent entries the browser-mode page reads from local storage at start. */
function withRecentEntries(): void {
  const recent = Array.from({ length: 12 }, (_, index) => ({
    path: `/home/user/documents/${'a-very-long-folder-name/'.repeat(6)}notes-${index}.md`,
    filename: `notes-${index}.md`,
    openedAt: new Date(2026, 0, 12 - index).toISOString(),
  }));
  localStorage.setItem('quillbay.web-state', JSON.stringify({ recent }));
}

describe('the workbench dialogs', () => {
  const dialogs = [
    { button: '最近', card: '最近打开' },
    { button: '使用帮助', card: 'Quillbay 使用帮助' },
    { button: '关于', card: '关于' },
  ];
  for (const scheme of ['light', 'dark'] as const) {
    for (const width of [1440, 700]) {
      it(`fit ${width} px in the ${scheme} theme`, async () => {
        const opened = await openWorkbenchPage(browser, { colorScheme: scheme, width, initScript: withRecentEntries });
        const { page } = opened;
        try {
          await page.locator('.side-rail').waitFor();
          for (const { button, card } of dialogs) {
            await page.locator(`.side-rail [aria-label="${button}"]`).click();
            const dialog = page.locator('.n-card', { has: page.locator('.n-card-header__main', { hasText: card }) });
            await dialog.waitFor();
            const widest = card === '关于' ? 360 : 620;
            // measured once the opening animation has ended
            await expect.poll(async () => Math.round((await dialog.boundingBox())!.width)).toBe(Math.min(widest, width - 32));
            await screenshot(page, `dialog-${button}-${scheme}-${width}`);
            await page.keyboard.press('Escape');
            await dialog.waitFor({ state: 'detached' });
          }
          await page.locator('.side-rail [aria-label="打开"]').click();
          await page.locator('.n-dialog', { hasText: '打开文件夹' }).waitFor();
          await screenshot(page, `dialog-open-${scheme}-${width}`);
          expect(opened.errors).toEqual([]);
        } finally {
          await opened.close();
        }
      });
    }
  }

  it('scrolls twelve entries inside 430 px and cuts a long path on one line', async () => {
    const opened = await openWorkbenchPage(browser, { initScript: withRecentEntries });
    const { page } = opened;
    try {
      await page.locator('.side-rail [aria-label="最近"]').click();
      const list = page.locator('.recent-list');
      await list.waitFor();
      expect(await list.locator('button').count()).toBe(12);
      const size = await list.evaluate((element) => ({ client: element.clientHeight, scroll: element.scrollHeight }));
      expect(size.client).toBe(430);
      expect(size.scroll).toBeGreaterThan(430);
      const path = list.locator('small').first();
      expect(await path.evaluate((element) => element.scrollWidth > element.clientWidth)).toBe(true);
      expect(await styleOf(page, '.recent-list small', 'text-overflow')).toBe('ellipsis');
      const lineHeight = await path.evaluate((element) => element.getBoundingClientRect().height);
      expect(lineHeight).toBeLessThan(25);
    } finally {
      await opened.close();
    }
  });
});
