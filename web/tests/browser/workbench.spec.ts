// The workbench frame in a real browser: the built page in browser mode (no desktop shell).
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, luminance, openWorkbenchPage, screenshot, styleOf, type OpenedPage, type PageOptions } from './browser';

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

/** Runs `body` against a fresh page and closes it; the page must not have reported an error. */
async function withPage(options: PageOptions, body: (page: Page, opened: OpenedPage) => Promise<void>): Promise<void> {
  const opened = await openWorkbenchPage(browser, options);
  try {
    await body(opened.page, opened);
    expect(opened.errors).toEqual([]);
  } finally {
    await opened.close();
  }
}

async function waitForWorkbench(page: Page): Promise<void> {
  await page.locator('.app-shell .topbar').waitFor();
}

const DARK_CANVAS = 'rgb(25, 27, 31)';
const LIGHT_CANVAS = 'rgb(255, 255, 255)';
const DARK_MUTED = 'rgb(154, 160, 168)';

describe('the workbench', () => {
  const cases = [
    { scheme: 'light', width: 1440, canvas: LIGHT_CANVAS, wide: true },
    { scheme: 'dark', width: 1440, canvas: DARK_CANVAS, wide: true },
    { scheme: 'light', width: 1100, canvas: LIGHT_CANVAS, wide: false },
    { scheme: 'dark', width: 1100, canvas: DARK_CANVAS, wide: false },
  ] as const;

  it.each(cases)('looks $scheme at $width px with the welcome tab', async ({ scheme, width, canvas, wide }) => {
    await withPage({ colorScheme: scheme, width }, async (page) => {
      await waitForWorkbench(page);
      expect(await styleOf(page, '.app-shell', 'background-color')).toBe(canvas);
      expect(await page.locator('.theme-dark').count()).toBe(scheme === 'dark' ? 1 : 0);
      expect(await page.locator('.filename-input').inputValue()).toBe('未命名文档.md');
      await expect.poll(() => page.locator('.save-state').innerText()).toBe('尚未写入文件');
      expect(await page.locator('.save-state').getAttribute('class')).toBe('save-state idle');
      expect(await page.locator('.statusbar > span').first().innerText()).toBe('尚未保存到文件');
      expect(await page.locator('.statusbar > span').nth(1).innerText()).toMatch(/^[1-9]\d* 字$/);
      expect(await page.locator('.document-tab.active .tab-dirty').count()).toBe(1);
      expect(await page.locator('.wide-action:visible').count()).toBe(wide ? 4 : 0);
      expect(await page.locator('.compact-actions').isVisible()).toBe(!wide);
      await screenshot(page, `workbench-${scheme}-${width}`);
    });
  });

  it('swaps the labelled file actions for the menu at 1180 px and back at 1181 px', async () => {
    await withPage({ width: 1181 }, async (page) => {
      await waitForWorkbench(page);
      expect(await page.locator('.wide-action:visible').allInnerTexts()).toEqual(['打开', '导入', '导出', '另存为']);
      expect(await page.locator('.compact-actions').isVisible()).toBe(false);
      await page.setViewportSize({ width: 1180, height: 900 });
      expect(await page.locator('.wide-action:visible').count()).toBe(0);
      expect(await page.locator('.compact-actions').isVisible()).toBe(true);
      // the field starts from 150 px, may shrink to 80 px and grows into the free space
      expect(await styleOf(page, '.filename-input', 'flex')).toBe('1 1 150px');
      expect(await styleOf(page, '.filename-input', 'min-width')).toBe('80px');
    });
  });

  it('follows the system colour scheme while it runs, without a reload', async () => {
    await withPage({ colorScheme: 'light' }, async (page) => {
      await waitForWorkbench(page);
      await page.locator('.filename-input').fill('kept.md');
      await page.emulateMedia({ colorScheme: 'dark' });
      await expect.poll(() => styleOf(page, '.app-shell', 'background-color')).toBe(DARK_CANVAS);
      await page.emulateMedia({ colorScheme: 'light' });
      await expect.poll(() => styleOf(page, '.app-shell', 'background-color')).toBe(LIGHT_CANVAS);
      // the same page all along: what was typed is still there
      expect(await page.locator('.filename-input').inputValue()).toBe('kept.md');
    });
  });
});

describe('floating content in the dark theme', () => {
  it('keeps the file menu, the reading settings, the open chooser and tooltips dark and readable', async () => {
    await withPage({ colorScheme: 'dark', width: 1100 }, async (page) => {
      await waitForWorkbench(page);

      await page.locator('.compact-actions .icon-button').hover();
      const tooltip = page.locator('.n-tooltip', { hasText: '更多文件操作' });
      await tooltip.waitFor();
      expect(luminance(await styleOf(page, '.n-tooltip', 'background-color'))).toBeLessThan(0.1);

      await page.locator('.compact-actions .icon-button').click();
      const menu = page.getByRole('menu', { name: '文件操作' });
      await menu.waitFor();
      expect(await menu.getByRole('menuitem').allInnerTexts()).toEqual(['打开', '导入', '导出', '另存为']);
      expect(luminance(await styleOf(page, '[role=menu]', 'background-color'))).toBeLessThan(0.1);
      expect(luminance(await styleOf(page, '[role=menuitem] .n-dropdown-option-body__label', 'color'))).toBeGreaterThan(0.5);
      await screenshot(page, 'dark-file-menu');

      // the menu entry does what the Open button does: it shows the open chooser
      await menu.getByRole('menuitem', { name: '打开' }).click();
      const chooser = page.locator('.n-dialog', { hasText: '打开文件夹' });
      await chooser.waitFor();
      expect(await chooser.locator('.n-dialog__title').innerText()).toBe('打开');
      expect(await chooser.locator('.modal-actions button').allInnerTexts()).toEqual(['打开文件', '打开文件夹']);
      expect(luminance(await styleOf(page, '.n-dialog', 'background-color'))).toBeLessThan(0.1);
      expect(luminance(await styleOf(page, '.n-dialog__title', 'color'))).toBeGreaterThan(0.5);
      await screenshot(page, 'dark-open-chooser');
      await page.keyboard.press('Escape');
      await chooser.waitFor({ state: 'detached' });

      await page.locator('.action-trigger .icon-button').click();
      const settings = page.locator('.reading-settings');
      await settings.waitFor();
      expect(await settings.locator('label').allTextContents()).toEqual(['字号 15 px', '阅读宽度 860 px']);
      // the interface's own variables reach the teleported popover: its values use the dark muted colour
      expect(await styleOf(page, '.reading-settings label span', 'color')).toBe(DARK_MUTED);
      expect(luminance(await styleOf(page, '.n-popover:has(.reading-settings)', 'background-color'))).toBeLessThan(0.1);
      await screenshot(page, 'dark-reading-settings');
    });
  });
});

describe('the top bar and the tab bar', () => {
  it('offers Save for an untitled tab only while its name is not blank, and the tab label follows', async () => {
    await withPage({}, async (page) => {
      await waitForWorkbench(page);
      const save = page.locator('.topbar-actions button', { hasText: '保存' });
      const field = page.locator('.filename-input');
      expect(await save.isEnabled()).toBe(true);
      await field.fill('   ');
      expect(await save.isDisabled()).toBe(true);
      await field.fill('');
      await field.pressSequentially('计划.md');
      expect(await save.isEnabled()).toBe(true);
      expect(await page.locator('.document-tab.active .tab-main span').innerText()).toBe('计划.md');
      expect(await page.locator('.document-tab.active .tab-main').getAttribute('title')).toBe('计划.md');
    });
  });

  it('scrolls many tabs sideways without a scroll bar, each keeping 150 to 240 px', async () => {
    await withPage({}, async (page) => {
      await waitForWorkbench(page);
      for (let i = 0; i < 14; i++) await page.locator('.tab-new').click();
      const tabs = page.locator('.document-tab');
      expect(await tabs.count()).toBe(15);
      expect(await page.locator('.document-tab.active').evaluate((tab) => tab === tab.parentElement?.lastElementChild)).toBe(true);
      for (const box of await tabs.evaluateAll((all) => all.map((tab) => tab.getBoundingClientRect().width))) {
        expect(box).toBeGreaterThanOrEqual(150);
        expect(box).toBeLessThanOrEqual(240);
      }
      const list = await page.locator('.tab-list').evaluate((element: HTMLElement) => ({
        scrolls: element.scrollWidth > element.clientWidth,
        scrollBar: element.offsetHeight - element.clientHeight,
      }));
      expect(list).toEqual({ scrolls: true, scrollBar: 0 });
      // a new tab is clean, so only the welcome tab carries the unsaved dot
      expect(await page.locator('.tab-dirty').count()).toBe(1);
    });
  });

  it('hides every bar in page full screen and brings them back with the exit button', async () => {
    await withPage({}, async (page) => {
      await waitForWorkbench(page);
      await page.getByRole('button', { name: '页面全屏' }).click();
      for (const bar of ['.topbar', '.document-tabs', '.statusbar']) expect(await page.locator(bar).isVisible()).toBe(false);
      const workspace = await page.locator('.editor-workspace').boundingBox();
      expect(workspace).toMatchObject({ x: 0, y: 0, width: 1440, height: 900 });
      await screenshot(page, 'page-fullscreen');
      await page.getByRole('button', { name: '退出页面全屏' }).click();
      for (const bar of ['.topbar', '.document-tabs', '.statusbar']) expect(await page.locator(bar).isVisible()).toBe(true);
      expect(await page.locator('.fullscreen-exit').count()).toBe(0);
    });
  });

  it('leaves the window alone when the system full-screen button is pressed without the shell', async () => {
    await withPage({}, async (page) => {
      await waitForWorkbench(page);
      await page.locator('.statusbar > button', { hasText: '系统全屏' }).click();
      expect(await page.evaluate(() => document.fullscreenElement)).toBeNull();
      expect(await page.locator('.topbar').isVisible()).toBe(true);
    });
  });
});

describe('the error screen', () => {
  // Local storage refuses every access while the page's flag says so: the first start fails.
  function failingStorage(): void {
    const flags = window as unknown as { storageFails: boolean };
    flags.storageFails = true;
    const storage = window.localStorage;
    Object.defineProperty(window, 'localStorage', {
      configurable: true,
      get() {
        if (flags.storageFails) throw new DOMException('The storage is not available.', 'SecurityError');
        return storage;
      },
    });
  }

  it('shows the failure with 重试, which starts again and reaches the workbench', async () => {
    await withPage({ colorScheme: 'dark', initScript: failingStorage }, async (page) => {
      const screen = page.locator('.startup-state.error-state');
      await screen.waitFor();
      expect(await screen.locator('strong').innerText()).toBe('本地数据初始化失败');
      expect(await screen.locator('> span').innerText()).toBe('The storage is not available.');
      await screenshot(page, 'error-screen-dark');

      await page.evaluate(() => {
        (window as unknown as { storageFails: boolean }).storageFails = false;
      });
      await screen.getByRole('button', { name: '重试' }).click();
      await waitForWorkbench(page);
      expect(await page.locator('.error-state').count()).toBe(0);
    });
  });
});
