// Icon-button tooltips in the workbench, the pointer resting on each button of the top bar, the
// side rail, both editor toolbars and the find bar: the tooltip shows beside its button, inside
// the window, over no button's middle, and lets the pointer through, so a click after it showed acts.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, openWorkbenchPage } from './browser';

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

async function withWorkbench(body: (page: Page) => Promise<void>): Promise<void> {
  const opened = await openWorkbenchPage(browser, { width: 1440, height: 900 });
  try {
    await opened.page.locator('.app-shell .topbar').waitFor();
    await body(opened.page);
    expect(opened.errors).toEqual([]);
  } finally {
    await opened.close();
  }
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Rests the pointer on the button's middle until its tooltip shows; gives the tooltip. */
async function restOn(page: Page, button: ReturnType<Page['locator']>) {
  const label = (await button.getAttribute('aria-label'))!;
  const box = (await button.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const tooltip = page.locator('.n-tooltip').filter({ hasText: new RegExp(`^\\s*${escapeRegExp(label)}\\s*$`) });
  await tooltip.waitFor({ state: 'visible' });
  // The library's entering transition scales the tooltip; wait until it stands still.
  await page.waitForFunction(() => Array.from(document.querySelectorAll('.n-tooltip')).every((tip) => tip.getAnimations().length === 0));
  return { label, tooltip };
}

describe('an icon button\'s tooltip', () => {
  it('lies beside its button, inside the window, over no button\'s middle, and lets the pointer through', async () => {
    await withWorkbench(async (page) => {
      // Preview editing shows the preview's toolbar beside the source editor's; the find bar opens from the toolbar.
      await page.locator('button.icon-button[aria-label="预览区编辑"]').click();
      await page.locator('.preview-pane .editor-toolbar').waitFor();
      await page.locator('.editor-pane button.icon-button[aria-label="查找与替换 Ctrl+F"]').click();
      await page.locator('button.icon-button[aria-label="关闭查找"]').waitFor();
      await page.locator('.statusbar').hover();

      // Every icon button in sight with a tooltip that can take the pointer (the rail's view
      // chooser has none; a narrow toolbar scrolls some of its buttons out of sight). They are
      // numbered as the page orders them, before any tooltip shows.
      const inSight = await page.evaluate(() =>
        Array.from(document.querySelectorAll<HTMLButtonElement>('button.icon-button')).flatMap((button, index) => {
          const box = button.getBoundingClientRect();
          const under = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          const tooltipped = !button.disabled && button.getAttribute('aria-label') !== '视图';
          return tooltipped && under !== null && button.contains(under) ? [index] : [];
        }),
      );
      const results: { label: string; bar: string | null; overlapsOwn: boolean; coveredNeighbours: (string | null)[]; unreached: (string | null)[]; inWindow: boolean; takesPointer: boolean }[] = [];
      for (const index of inSight) {
        const button = page.locator('button.icon-button').nth(index);
        const { label, tooltip } = await restOn(page, button);
        const found = await tooltip.evaluate((tip, [buttonIndex, visible]) => {
          const everyButton = Array.from(document.querySelectorAll<HTMLElement>('button.icon-button'));
          const own = everyButton[buttonIndex]!;
          const all = visible.map((index) => everyButton[index]!);
          const bar = own.closest('.topbar, .side-rail, .editor-toolbar, .find-bar');
          const ownBox = own.getBoundingClientRect();
          const tipBox = tip.getBoundingClientRect();
          const middle = (button: HTMLElement) => {
            const box = button.getBoundingClientRect();
            return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
          };
          const covers = ({ x, y }: { x: number; y: number }) => x >= tipBox.left && x <= tipBox.right && y >= tipBox.top && y <= tipBox.bottom;
          const reached = (button: HTMLElement) => {
            const under = document.elementFromPoint(middle(button).x, middle(button).y);
            return under !== null && button.contains(under);
          };
          return {
            bar: bar ? `${bar.className}${bar.closest('.preview-pane') ? ' in the preview' : ''}` : null,
            overlapsOwn: tipBox.left < ownBox.right && tipBox.right > ownBox.left && tipBox.top < ownBox.bottom && tipBox.bottom > ownBox.top,
            // Its own bar's buttons stay in sight; any button's middle still takes the pointer.
            coveredNeighbours: all.filter((other) => other.closest('.topbar, .side-rail, .editor-toolbar, .find-bar') === bar && covers(middle(other))).map((other) => other.getAttribute('aria-label')),
            unreached: all.filter((button) => !reached(button)).map((button) => button.getAttribute('aria-label')),
            inWindow: tipBox.left >= 0 && tipBox.top >= 0 && tipBox.right <= innerWidth && tipBox.bottom <= innerHeight,
            takesPointer: [tip, ...tip.querySelectorAll('*')].some((element) => getComputedStyle(element).pointerEvents !== 'none'),
          };
        }, [index, inSight] as const);
        results.push({ label, ...found });
      }
      expect(results.filter((result) => result.bar === null)).toEqual([]);
      expect(results.filter((result) => result.overlapsOwn || result.coveredNeighbours.length > 0 || result.unreached.length > 0 || !result.inWindow || result.takesPointer)).toEqual([]);
      // The top bar, the side rail, both toolbars and the find bar were all visited.
      expect(new Set(results.map((result) => result.bar))).toEqual(
        new Set(['topbar', 'side-rail', 'editor-toolbar', 'editor-toolbar in the preview', 'find-bar']),
      );
      for (const label of ['预览区编辑', '页面全屏', '打开', '使用帮助', '区分大小写', '关闭查找']) expect(results.map((result) => result.label)).toContain(label);
    });
  });

  it.each([
    ['预览区编辑', 'the top bar'],
    ['目录', 'the side rail'],
    ['仅显示预览', 'the layout switcher'],
  ])('lets a click on "%s" in %s act once it showed', async (label) => {
    await withWorkbench(async (page) => {
      const button = page.locator(`button.icon-button[aria-label="${label}"]`);
      const active = async () => /\bactive\b/.test((await button.getAttribute('class')) ?? '');
      const before = await active();
      await restOn(page, button);
      // Pressed where the pointer rests, without moving it.
      await page.mouse.down();
      await page.mouse.up();
      await expect.poll(active).toBe(!before);
    });
  });
});
