// The split layout in a real browser, on the built page in browser mode: dragging the handle
// between the two editors, and each tab's selection and scroll positions across layout and tab
// switches. Settings are stored in local storage there; every write of the record is watched.
import type { Browser, CDPSession, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FIND_PANE } from '../../../tests/e2e/sourceEditor.mjs';
import { launchBrowser, openWorkbenchPage, type OpenedPage } from './browser';

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

declare global {
  interface Window {
    /** The settings of every write of the stored record, in order. */
    storedSettings: Record<string, unknown>[];
  }
}

// Before the page's own scripts: records the settings of each write of the web state.
function recordSettingWrites(): void {
  window.storedSettings = [];
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key: string, value: string) {
    if (key === 'quillbay.web-state') window.storedSettings.push(JSON.parse(value).settings ?? {});
    setItem.call(this, key, value);
  };
}

async function withWorkbench(body: (page: Page) => Promise<void>): Promise<void> {
  const opened: OpenedPage = await openWorkbenchPage(browser, { initScript: recordSettingWrites });
  try {
    await opened.page.locator('.editor-workspace .split-handle').waitFor();
    await body(opened.page);
    expect(opened.errors).toEqual([]);
  } finally {
    await opened.close();
  }
}

const STORE = "document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('editor')";

/** Runs `source` in the page with `store` bound to the editor store; answers its value. */
function withStore<T>(page: Page, source: string, arg?: unknown): Promise<T> {
  return page.evaluate(`((store, arg) => { ${source} })(${STORE}, ${JSON.stringify(arg ?? null)})`) as Promise<T>;
}

/** Waits two animation frames, so that scroll events and what they set off have run. */
const frames = (page: Page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

describe('dragging the split handle', () => {
  interface Geometry {
    left: number;
    width: number;
    y: number;
    handle: number;
  }

  async function geometry(page: Page): Promise<Geometry> {
    const area = (await page.locator('.editor-workspace').boundingBox())!;
    const handle = (await page.locator('.split-handle').boundingBox())!;
    return { left: area.x, width: area.width, y: area.y + area.height / 2, handle: handle.x + handle.width / 2 };
  }

  /** The source column's computed width as a percentage of the editing area's. */
  const sourceShare = (page: Page) =>
    page.evaluate(() => {
      const width = (selector: string) => parseFloat(getComputedStyle(document.querySelector(selector)!).width);
      return (width('.editor-workspace > .editor-pane') / width('.editor-workspace')) * 100;
    });

  const writeCount = (page: Page) => page.evaluate(() => window.storedSettings.length);

  /**
   * The settings of every write from `from` on, once a marker write (font size 16) made after
   * them has arrived: what the drag stored, and nothing it stored later can hide.
   */
  async function writesSince(page: Page, from: number): Promise<Record<string, unknown>[]> {
    await withStore(page, 'store.setFontSize(16);');
    await expect.poll(() => page.evaluate(() => window.storedSettings.at(-1)?.fontSize)).toBe(16);
    const writes = await page.evaluate((start) => window.storedSettings.slice(start), from);
    return writes.slice(0, -1);
  }

  it.each([
    { to: 'past the left edge', x: (g: Geometry) => g.left - 80, ratio: () => 30 },
    { to: 'past the right edge', x: (g: Geometry) => g.left + g.width + 80, ratio: () => 70 },
    // a release inside the range keeps the fraction
    { to: 'into the range', x: (g: Geometry) => g.left + g.width * 0.4137, ratio: (g: Geometry) => ((g.width * 0.4137) / g.width) * 100 },
  ])('stops the source column at the limit $to and stores the ratio once, at the release', async ({ x, ratio }) => {
    await withWorkbench(async (page) => {
      const g = await geometry(page);
      const before = await writeCount(page);
      await page.mouse.move(g.handle, g.y);
      await page.mouse.down();
      // through the far side first, so that the column is seen to follow both ways
      await page.mouse.move(g.left + g.width * 0.6, g.y, { steps: 4 });
      await expect.poll(() => sourceShare(page)).toBeCloseTo(60, 1);
      await page.mouse.move(x(g), g.y, { steps: 6 });
      await expect.poll(() => sourceShare(page)).toBeCloseTo(ratio(g), 1);
      expect(await writeCount(page)).toBe(before);

      await page.mouse.up();
      const writes = await writesSince(page, before);
      expect(writes).toHaveLength(1);
      expect(writes[0]!.splitRatio).toBeCloseTo(ratio(g), 3);
      expect(await sourceShare(page)).toBeCloseTo(ratio(g), 1);
    });
  });

  // A move that Chromium delivers with no button down: what the page sees after a context menu or
  // another window took the release.
  const moveWithoutButton = (cdp: CDPSession, x: number, y: number) =>
    cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y, button: 'none', buttons: 0 });
  const blur = (page: Page) => page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));

  it.each([
    { interruption: 'a window blur, then a move without the button', interrupt: async (page: Page, cdp: CDPSession, x: number, y: number) => {
      await blur(page);
      await moveWithoutButton(cdp, x, y);
    } },
    { interruption: 'a window blur alone', interrupt: (page: Page) => blur(page) },
    { interruption: 'a move without the button alone', interrupt: (_page: Page, cdp: CDPSession, x: number, y: number) => moveWithoutButton(cdp, x, y) },
  ])('stops following after $interruption and stores where it stood', async ({ interrupt }) => {
    await withWorkbench(async (page) => {
      const cdp = await page.context().newCDPSession(page);
      const g = await geometry(page);
      const before = await writeCount(page);
      await page.mouse.move(g.handle, g.y);
      await page.mouse.down();
      await page.mouse.move(g.left + g.width * 0.4, g.y, { steps: 4 });
      await expect.poll(() => sourceShare(page)).toBeCloseTo(40, 1);

      await interrupt(page, cdp, g.left + g.width * 0.45, g.y);
      // neither a later move with the button nor one without it moves the column any more
      await page.mouse.move(g.left + g.width * 0.65, g.y, { steps: 4 });
      await moveWithoutButton(cdp, g.left + g.width * 0.35, g.y);
      await frames(page);
      expect(await sourceShare(page)).toBeCloseTo(40, 1);
      await page.mouse.up();

      const writes = await writesSince(page, before);
      expect(writes).toHaveLength(1);
      expect(writes[0]!.splitRatio).toBeCloseTo(40, 3);
      await cdp.detach();
    });
  });
});

describe('view state across layout and tab switches', () => {
  /** A document whose source and preview both scroll far; each heading names the document. */
  function longDocument(name: string): string {
    const sections = Array.from(
      { length: 240 },
      (_, i) => `## ${name} ${i + 1}\n\n${`Section ${i + 1} of ${name} holds a line of plain words that wraps. `.repeat(4)}\n`,
    );
    return sections.join('\n');
  }

  interface View {
    start: number;
    end: number;
    source: number;
    preview: number;
  }

  /** The selection the source editor holds and both scroll positions, as the page now shows them. */
  const currentView = (page: Page): Promise<View> =>
    page.evaluate(`(() => {
      ${FIND_PANE}
      const { start, end } = pane.getView();
      return {
        start,
        end,
        source: document.querySelector('.editor-pane .cm-scroller').scrollTop,
        preview: document.querySelector('.markdown-body').scrollTop,
      };
    })()`) as Promise<View>;

  /** Puts `text` into the active tab and waits until the preview has the wrapper of its last heading. */
  async function showDocument(page: Page, text: string): Promise<void> {
    await withStore(page, 'store.updateContent(arg, false);', text);
    const lastLine = text.slice(0, text.lastIndexOf('## ')).split('\n').length - 1;
    await page.locator(`.markdown-body [data-source-line="${lastLine}"]`).waitFor({ state: 'attached' });
  }

  /**
   * Selects [start, end) and scrolls the source, then the preview, as a user would; with sync on
   * each scroll moves the other side too. Answers the view once both sides have come to rest.
   */
  async function arrange(page: Page, { start, end, source, preview }: View): Promise<View> {
    await page.evaluate(`(() => { ${FIND_PANE} pane.selectRange(${start}, ${end}); })()`);
    await page.locator('.editor-pane .cm-scroller').evaluate((element, top) => (element.scrollTop = top), source);
    await frames(page);
    await page.locator('.markdown-body').evaluate((element, top) => (element.scrollTop = top), preview);
    let view = await currentView(page);
    for (;;) {
      await frames(page);
      const now = await currentView(page);
      if (JSON.stringify(now) === JSON.stringify(view)) return view;
      view = now;
    }
  }

  /** Waits until the page shows `expected`, then checks that it stays so once what follows has run. */
  async function expectView(page: Page, expected: View): Promise<void> {
    await expect.poll(() => currentView(page), { timeout: 15_000 }).toEqual(expected);
    await frames(page);
    await frames(page);
    expect(await currentView(page)).toEqual(expected);
  }

  const layoutButton = (page: Page, label: string) => page.getByRole('button', { name: label, exact: true });

  it.each([{ syncScroll: false }, { syncScroll: true }])(
    'brings the selection and both scroll positions back to the pixel from split to edit and back, sync $syncScroll',
    async ({ syncScroll }) => {
      await withWorkbench(async (page) => {
        await withStore(page, 'return store.setSyncScroll(arg);', syncScroll);
        await showDocument(page, longDocument('Alpha'));
        const saved = await arrange(page, { start: 9000, end: 9040, source: 4321, preview: 8765 });
        expect(saved.source).toBeGreaterThan(1000);
        expect(saved.preview).toBeGreaterThan(1000);

        await layoutButton(page, '仅显示编辑器').click();
        await page.locator('.editor-workspace.layout-edit').waitFor();
        expect(await page.locator('.markdown-body').count()).toBe(0);

        await layoutButton(page, '编辑器与预览分屏').click();
        await page.locator('.editor-workspace.layout-split').waitFor();
        await expectView(page, saved);
      });
    },
  );

  it('brings each of two tabs its own view back, the preview’s once its render is done', async () => {
    await withWorkbench(async (page) => {
      await withStore(page, 'return store.setSyncScroll(false);');
      await showDocument(page, longDocument('Alpha'));
      const first = await arrange(page, { start: 12000, end: 12010, source: 6000, preview: 3000 });

      await page.locator('.tab-new').click();
      await expect.poll(() => page.locator('.document-tab').count()).toBe(2);
      await showDocument(page, longDocument('Beta'));
      const second = await arrange(page, { start: 500, end: 700, source: 1200, preview: 15000 });

      const tabs = page.locator('.document-tab .tab-main');
      await tabs.first().click();
      await expectView(page, first);
      await tabs.last().click();
      await expectView(page, second);
    });
  });
});
