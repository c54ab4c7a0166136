// The find bar, the outline panel and the scroll relay in a real browser: the built page in browser
// mode, with the text typed into the source editor as a user would.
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

/** Runs `body` on a fresh workbench whose active tab holds `text`; the page must not have failed. */
async function withDocument(text: string, body: (page: Page) => Promise<void>): Promise<void> {
  const opened = await openWorkbenchPage(browser, { width: 1440, height: 900 });
  const { page } = opened;
  try {
    await page.locator('.editor-pane .cm-content').waitFor();
    await page.locator('.editor-pane .cm-content').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.insertText(text);
    // a long document is drawn only where in sight, which after typing is its end
    const drawn = text.split('\n').length < 50 ? text : text.split('\n').at(-1);
    await expect.poll(async () => (drawn === text ? sourceText(page) : (await sourceText(page)).split('\n').at(-1))).toBe(drawn);
    await body(page);
    expect(opened.errors).toEqual([]);
  } finally {
    await opened.close();
  }
}

/** The source editor's text, from its drawn lines (the documents here are short enough to be drawn whole). */
const sourceText = (page: Page) =>
  page.locator('.editor-pane .cm-line').evaluateAll((lines) => lines.map((line) => line.textContent).join('\n'));
const bar = (page: Page) => page.locator('.find-bar');
const queryField = (page: Page) => page.locator('.find-bar input[aria-label="查找内容"]');
const status = (page: Page) => page.locator('.find-bar .find-status').innerText();
const focusedLabel = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.tagName);
const highlightSize = (page: Page, name: string) => page.evaluate((key) => CSS.highlights.get(key)?.size ?? 0, name);

async function openBar(page: Page): Promise<void> {
  await page.locator('.editor-pane .editor-toolbar button[aria-label="查找与替换 Ctrl+F"]').click();
  await bar(page).waitFor();
}

/** Waits `count` animation frames in the page. */
const frames = (page: Page, count: number) =>
  page.evaluate(async (n) => {
    for (let i = 0; i < n; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
  }, count);

describe('the find bar', () => {
  it('shows its elements in order, disabled while nothing matches, with the query field focused', async () => {
    await withDocument('alpha', async (page) => {
      await openBar(page);
      const elements = await bar(page).evaluate((root) =>
        [...root.querySelectorAll('input, button, span.find-status')].map((element) => ({
          label: element.getAttribute('aria-label') ?? element.textContent?.trim(),
          disabled: (element as HTMLInputElement).disabled ?? false,
        })),
      );
      expect(elements).toEqual([
        { label: '查找内容', disabled: false },
        { label: '区分大小写', disabled: false },
        { label: '0 / 0', disabled: false },
        { label: '上一个匹配', disabled: true },
        { label: '下一个匹配', disabled: true },
        { label: '替换为', disabled: false },
        { label: '替换', disabled: true },
        { label: '全部替换', disabled: true },
        { label: '关闭查找', disabled: false },
      ]);
      expect(await bar(page).getAttribute('role')).toBe('search');
      expect(await queryField(page).getAttribute('placeholder')).toBe('查找');
      expect(await focusedLabel(page)).toBe('查找内容');
    });
  });

  it('steps with Enter and Shift+Enter keeping the focus in the query field, the match marked and the text unchanged', async () => {
    const text = 'abc one\nabc two\nabc three';
    await withDocument(text, async (page) => {
      await openBar(page);
      await page.keyboard.type('abc');
      await expect.poll(() => status(page)).toBe('0 / 3');
      await page.keyboard.press('Enter');
      await expect.poll(() => status(page)).toBe('1 / 3');
      expect(await focusedLabel(page)).toBe('查找内容');
      expect(await page.locator('.cm-find-current').allInnerTexts()).toEqual(['abc']);
      // a second Enter goes to the bar too: the match is not replaced by a line break
      await page.keyboard.press('Enter');
      await expect.poll(() => status(page)).toBe('2 / 3');
      await page.keyboard.press('Shift+Enter');
      await page.keyboard.press('Shift+Enter');
      await expect.poll(() => status(page)).toBe('3 / 3');
      expect(await focusedLabel(page)).toBe('查找内容');
      expect(await sourceText(page)).toBe(text);
      const marked = await page.locator('.cm-find-current').evaluate((mark) => mark.closest('.cm-line')?.textContent);
      expect(marked).toBe('abc three');
    });
  });

  it('selects on the first 替换, replaces on the second, and replaces all three at once', async () => {
    await withDocument('cat cat cat', async (page) => {
      await openBar(page);
      await page.keyboard.type('cat');
      await page.locator('.find-bar input[aria-label="替换为"]').fill('dog');
      const replace = page.locator('.find-bar button.text-command', { hasText: /^替换$/ });
      await replace.click();
      await expect.poll(() => status(page)).toBe('1 / 3');
      await replace.click();
      await expect.poll(() => sourceText(page)).toBe('dog cat cat');
      await expect.poll(() => status(page)).toBe('0 / 2');

      await page.locator('.find-bar input[aria-label="替换为"]').fill('cow');
      await queryField(page).fill('');
      await queryField(page).fill('cat');
      await page.locator('.editor-pane .cm-content').click();
      await page.keyboard.press('End');
      await page.keyboard.type(' cat');
      await expect.poll(() => status(page)).toBe('0 / 3');
      await page.locator('.find-bar button.text-command', { hasText: '全部替换' }).click();
      await expect.poll(() => sourceText(page)).toBe('dog cow cow cow');
      await expect.poll(() => page.locator('.n-message').allInnerTexts()).toContain('已替换 3 处');
      await expect.poll(() => status(page)).toBe('0 / 0');
    });
  });

  it('closes on Escape, which no window listener sees, and gives the focus back to the editor with the match selected', async () => {
    await withDocument('one two one', async (page) => {
      await page.evaluate(() => {
        (window as unknown as { seenKeys: string[] }).seenKeys = [];
        window.addEventListener('keydown', (event) => (window as unknown as { seenKeys: string[] }).seenKeys.push(event.key));
      });
      await openBar(page);
      await page.keyboard.type('two');
      await page.keyboard.press('Enter');
      await expect.poll(() => status(page)).toBe('1 / 1');
      await page.keyboard.press('Escape');
      await expect.poll(() => bar(page).count()).toBe(0);
      expect(await page.evaluate(() => (window as unknown as { seenKeys: string[] }).seenKeys)).not.toContain('Escape');
      expect(await page.evaluate(() => document.activeElement?.classList.contains('cm-content'))).toBe(true);
      expect(await page.evaluate(() => window.getSelection()?.toString())).toBe('two');
      expect(await page.locator('.cm-find-current').count()).toBe(0);
    });
  });

  it('clears the preview highlight on closing and shows the old query with its highlight again on reopening', async () => {
    await withDocument('find me\n\nand find me again\n\nfind', async (page) => {
      await page.locator('.markdown-body p').first().waitFor();
      await openBar(page);
      await page.keyboard.type('find');
      await expect.poll(() => highlightSize(page, 'quillbay-find')).toBe(3);
      await page.locator('.find-bar button[aria-label="关闭查找"]').click();
      await expect.poll(() => highlightSize(page, 'quillbay-find')).toBe(0);
      await openBar(page);
      expect(await queryField(page).inputValue()).toBe('find');
      await expect.poll(() => highlightSize(page, 'quillbay-find')).toBe(3);
      await expect.poll(() => status(page)).toBe('0 / 3');
    });
  });

  it('in the preview layout steps through the page with the focus kept in the bar and the match marked apart', async () => {
    await withDocument('abc\n\nxy abc\n\nabc z', async (page) => {
      await page.locator('button[aria-label="仅显示预览"]').click();
      await page.locator('button[aria-label="预览区编辑"]').click();
      await page.locator('.markdown-body p').nth(2).waitFor();
      const pageText = await page.locator('.markdown-body').innerText();
      await page.locator('.preview-pane .editor-toolbar button[aria-label="查找与替换 Ctrl+F"]').click();
      await page.keyboard.type('abc');
      await expect.poll(() => status(page)).toBe('0 / 3');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Enter');
      await expect.poll(() => status(page)).toBe('2 / 3');
      expect(await focusedLabel(page)).toBe('查找内容');
      expect(await page.locator('.markdown-body').innerText()).toBe(pageText);
      const current = await page.evaluate(() => {
        const highlight = CSS.highlights.get('quillbay-find-current');
        const [bounds] = highlight ? [...highlight] : [];
        if (!bounds) return null;
        const range = document.createRange();
        range.setStart(bounds.startContainer, bounds.startOffset);
        range.setEnd(bounds.endContainer, bounds.endOffset);
        return `${range.toString()} in ${bounds.startContainer.textContent}`;
      });
      expect(current).toBe('abc in xy abc');
    });
  });
});

describe('the outline panel', () => {
  it('indents a level-3 heading 40 px and shows the empty note for a document without headings', async () => {
    await withDocument('# One\n\n### Three\n\ntext', async (page) => {
      const entries = page.locator('.outline-panel nav button');
      await expect.poll(() => entries.allInnerTexts()).toEqual(['One', 'Three']);
      expect(await entries.nth(0).evaluate((button) => getComputedStyle(button).paddingLeft)).toBe('12px');
      expect(await entries.nth(1).evaluate((button) => getComputedStyle(button).paddingLeft)).toBe('40px');
      await page.locator('.editor-pane .cm-content').click();
      await page.keyboard.press('Control+A');
      await page.keyboard.insertText('no headings here');
      await expect.poll(() => page.locator('.outline-empty').innerText()).toBe('当前文档没有标题');
    });
  });
});

describe('scroll synchronisation', () => {
  const code = Array.from({ length: 400 }, (_, i) => `code line ${i + 1}`).join('\n');
  const text = `# Top\n\nintro\n\n\`\`\`\n${code}\n\`\`\`\n\nafter`;

  /** Scrolls the source editor to `top` as a user would, then waits ten frames. */
  async function scrollSource(page: Page, top: number) {
    await page.locator('.editor-pane .cm-scroller').evaluate((scroller, value) => (scroller.scrollTop = value), top);
    await frames(page, 10);
  }

  /**
   * Takes the source editor near `top` once and back to the start, so that the editor has measured
   * the lines there: a first jump into lines never drawn moves it by its own correction of their
   * estimated heights, whatever the relay does.
   */
  async function measureAround(page: Page, top: number) {
    await scrollSource(page, top);
    await scrollSource(page, 0);
  }

  const positions = (page: Page) =>
    page.evaluate(() => {
      const scroller = document.querySelector('.editor-pane .cm-scroller')!;
      const article = document.querySelector<HTMLElement>('.markdown-body')!;
      const pre = article.querySelector('pre')!;
      return {
        source: scroller.scrollTop,
        preview: article.scrollTop,
        // how far into the code block the preview's top edge stands, 0 to 1
        intoCode: (article.scrollTop - (pre.getBoundingClientRect().top - article.getBoundingClientRect().top + article.scrollTop)) / pre.offsetHeight,
      };
    });

  it('moves the preview to the source line and leaves the source exactly where it was put', async () => {
    await withDocument(text, async (page) => {
      await page.locator('.markdown-body pre').waitFor();
      const lineHeight = await page.locator('.editor-pane .cm-line').first().evaluate((line) => line.getBoundingClientRect().height);
      // the middle of the code block: source line 206 of 408 (0-based), the block's lines 4 to 405
      const top = Math.round(206 * lineHeight + 18);
      await measureAround(page, top);
      await scrollSource(page, top);
      const after = await positions(page);
      expect(after.source).toBe(top);
      expect(after.preview).toBeGreaterThan(0);
      expect(after.intoCode).toBeGreaterThan(0.45);
      expect(after.intoCode).toBeLessThan(0.55);
    });
  });

  it('moves the source editor to the preview line and leaves the preview exactly where it was put', async () => {
    await withDocument(text, async (page) => {
      await page.locator('.markdown-body pre').waitFor();
      const lineHeight = await page.locator('.editor-pane .cm-line').first().evaluate((line) => line.getBoundingClientRect().height);
      const top = await page.locator('.markdown-body').evaluate((article) => {
        const pre = article.querySelector('pre')!;
        const preTop = pre.getBoundingClientRect().top - article.getBoundingClientRect().top + article.scrollTop;
        return Math.round(preTop + pre.offsetHeight / 2);
      });
      await page.locator('.markdown-body').evaluate((article, value) => (article.scrollTop = value), top);
      await frames(page, 10);
      const after = await positions(page);
      expect(after.preview).toBe(top);
      // the source's top line stands about half-way through the block's lines 4 to 405
      const sourceLine = (after.source - 18) / lineHeight;
      expect(sourceLine).toBeGreaterThan(4 + 0.45 * 401);
      expect(sourceLine).toBeLessThan(4 + 0.55 * 401);
    });
  });

  it('leaves the preview where it is while syncScroll is off', async () => {
    await withDocument(text, async (page) => {
      await page.locator('.markdown-body pre').waitFor();
      await page.locator('.statusbar .n-switch').click();
      await expect.poll(() => page.locator('.statusbar .n-switch').getAttribute('aria-checked')).toBe('false');
      await measureAround(page, 3000);
      const before = await positions(page);
      await scrollSource(page, 3000);
      const after = await positions(page);
      expect(after.source).toBe(3000);
      expect(after.preview).toBe(before.preview);
    });
  });
});
