// The source editor and its toolbar in a real browser, mounted alone on a test page with the real store.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from './browser';
import { serveEditorPage } from './editor-page/serve';
import type { StaticServer } from './staticServer';

let browser: Browser;
let server: StaticServer;

beforeAll(async () => {
  server = await serveEditorPage();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

/** Runs `body` on a fresh page showing `text` as a new document; the page must not have failed. */
async function withEditor(text: string, body: (page: Page) => Promise<void>): Promise<void> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await page.goto(server.url);
    await page.locator('.editor-pane textarea').waitFor();
    await page.evaluate((content) => window.editorHarness.setContent(content, true), text);
    await expect.poll(() => textareaValue(page)).toBe(text.replace(/\r\n?/g, '\n'));
    await body(page);
    expect(errors).toEqual([]);
  } finally {
    await context.close();
  }
}

const textarea = (page: Page) => page.locator('.editor-pane textarea');
const textareaValue = (page: Page) => textarea(page).inputValue();
const content = (page: Page) => page.evaluate(() => window.editorHarness.content());
const selection = (page: Page) =>
  textarea(page).evaluate((area: HTMLTextAreaElement) => [area.selectionStart, area.selectionEnd]);
const focused = (page: Page) => page.evaluate(() => document.activeElement?.tagName);
const gutterLabels = (page: Page) =>
  page.locator('.line-gutter span').evaluateAll((spans) => spans.map((span) => span.textContent));
const emitted = (page: Page, event: string) =>
  page.evaluate((name) => window.editorHarness.emits.filter((e) => e.event === name).map((e) => e.args), event);
const select = (page: Page, start: number, end: number) =>
  page.evaluate(([s, e]) => window.editorHarness.pane.selectRange(s!, e!), [start, end]);
const button = (page: Page, label: string) => page.locator(`.editor-toolbar button[aria-label="${label}"]`);

/** Counts every time the text area loses the focus from now on. */
async function countBlurs(page: Page): Promise<() => Promise<number>> {
  await textarea(page).evaluate((area) => {
    (window as unknown as { blurs: number }).blurs = 0;
    area.addEventListener('blur', () => (window as unknown as { blurs: number }).blurs++);
  });
  return () => page.evaluate(() => (window as unknown as { blurs: number }).blurs);
}

describe('typing', () => {
  it('emits the whole text with the merge flag once per keystroke, and a burst is one undo step', async () => {
    await withEditor('start', async (page) => {
      await textarea(page).click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type('abc');
      await page.keyboard.insertText('中文');
      expect(await emitted(page, 'update:modelValue')).toEqual([
        ['starta', true],
        ['startab', true],
        ['startabc', true],
        ['startabc中文', true],
      ]);
      expect(await content(page)).toBe('startabc中文');
      await page.evaluate(() => window.editorHarness.undo());
      expect(await content(page)).toBe('start');
      await expect.poll(() => button(page, '撤销 Ctrl/Cmd+Z').isDisabled()).toBe(true);
      expect(await button(page, '重做 Ctrl/Cmd+Shift+Z').isDisabled()).toBe(false);
    });
  });

  it('emits nothing while an input method composes, and the committed text once', async () => {
    await withEditor('', async (page) => {
      await textarea(page).click();
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Input.imeSetComposition', { text: 'zhong', selectionStart: 5, selectionEnd: 5 });
      await cdp.send('Input.imeSetComposition', { text: 'zhongwen', selectionStart: 8, selectionEnd: 8 });
      expect(await textareaValue(page)).toBe('zhongwen');
      expect(await emitted(page, 'update:modelValue')).toEqual([]);
      await cdp.send('Input.insertText', { text: '中文' });
      await expect.poll(() => content(page)).toBe('中文');
      expect(await emitted(page, 'update:modelValue')).toEqual([['中文', true]]);
    });
  });

  it('turns the text area’s own undo into a request to the store', async () => {
    await withEditor('x', async (page) => {
      await textarea(page).click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type('ab');
      await page.keyboard.press('Control+z');
      expect(await emitted(page, 'history')).toEqual([[false]]);
      expect(await content(page)).toBe('x');
      expect(await textareaValue(page)).toBe('x');
    });
  });

  it('keeps the caret where the user types in a document with CR LF line breaks', async () => {
    await withEditor('one\r\ntwo\r\nthree', async (page) => {
      await textarea(page).click();
      await select(page, 5, 5); // after the "t" of "two"
      // a change of font size renders the editor again and measures it anew
      await page.evaluate(() => window.editorHarness.setFontSize(16));
      await page.waitForTimeout(200);
      expect(await selection(page)).toEqual([5, 5]);
      await page.keyboard.type('XY');
      expect(await content(page)).toBe('one\ntXYwo\nthree');
      expect(await selection(page)).toEqual([7, 7]);
      await page.waitForTimeout(200);
      expect(await selection(page)).toEqual([7, 7]);
    });
  });

  it('applies toolbar commands where the selection shows in a document with CR LF line breaks', async () => {
    await withEditor('one\r\ntwo\rthree', async (page) => {
      await expect.poll(() => gutterLabels(page)).toEqual(['1', '2', '3']);
      await textarea(page).click();
      await select(page, 8, 13);
      await button(page, '加粗 Ctrl+B').click();
      expect(await content(page)).toBe('one\ntwo\n**three**');
      expect(await selection(page)).toEqual([10, 15]);
    });
  });
});

describe('the line gutter', () => {
  it('shows one number and two blanks for a line that wraps into three rows', async () => {
    await withEditor('first', async (page) => {
      // Characters per row from the text area's own font and content width (the font is monospace).
      const perRow = await textarea(page).evaluate((area: HTMLTextAreaElement) => {
        const style = getComputedStyle(area);
        const context = document.createElement('canvas').getContext('2d')!;
        context.font = `${style.fontSize} ${style.fontFamily}`;
        const width = area.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        return Math.floor(width / context.measureText('x').width);
      });
      const long = 'x'.repeat(Math.floor(perRow * 2.5));
      const rest = Array.from({ length: 40 }, (_, index) => `line ${index + 3}`);
      await page.evaluate((text) => window.editorHarness.setContent(text, true), ['first', long, ...rest].join('\n'));
      const expected = ['1', '2', '', '', ...rest.map((_, index) => String(index + 3))];
      await expect.poll(() => gutterLabels(page)).toEqual(expected);
      // the text area itself shows as many rows: 18 px above them, 80 px below
      const rowsShown = await textarea(page).evaluate(
        (area: HTMLTextAreaElement) => (area.scrollHeight - 98) / parseFloat(getComputedStyle(area).lineHeight),
      );
      expect(rowsShown).toBe(expected.length);
    });
  });

  it('shows a single 1 for an empty text, and follows a change of font size', async () => {
    await withEditor('', async (page) => {
      await expect.poll(() => gutterLabels(page)).toEqual(['1']);
      const rowHeight = () => page.locator('.line-gutter span').first().evaluate((span) => span.getBoundingClientRect().height);
      expect(await rowHeight()).toBe(26);
      await page.evaluate(() => window.editorHarness.setFontSize(24));
      await expect.poll(rowHeight).toBe(41);
      expect(await textarea(page).evaluate((area) => getComputedStyle(area).lineHeight)).toBe('41px');
    });
  });

  it('stays beside its lines down to the very end of a long document', async () => {
    const lines = Array.from({ length: 300 }, (_, index) => `line ${index + 1}`);
    await withEditor(lines.join('\n'), async (page) => {
      await expect.poll(async () => (await gutterLabels(page)).length).toBe(300);
      await textarea(page).evaluate((area) => {
        area.scrollTop = area.scrollHeight;
      });
      await expect
        .poll(() => page.evaluate(() => [document.querySelector('textarea')!.scrollTop, document.querySelector('.line-gutter')!.scrollTop]))
        .toSatisfy(([text, gutter]) => text! > 0 && text === gutter);
      // the last number stands on the row of the last line
      const [numberTop, textBottom] = await page.evaluate(() => {
        const area = document.querySelector('textarea')!;
        const last = document.querySelector('.line-gutter span:last-child')!.getBoundingClientRect();
        const areaBox = area.getBoundingClientRect();
        return [last.bottom, areaBox.top + area.scrollHeight - area.scrollTop - 80];
      });
      expect(Math.abs(numberTop! - textBottom!)).toBeLessThan(1);
    });
  });

  it('reports the line at the top while scrolling, and scrolls to a line on request', async () => {
    const lines = Array.from({ length: 100 }, (_, index) => `line ${index + 1}`);
    await withEditor(lines.join('\n'), async (page) => {
      await expect.poll(async () => (await gutterLabels(page)).length).toBe(100);
      const scrollTo = (top: number) =>
        textarea(page).evaluate((area, value) => {
          area.scrollTop = value;
        }, top);
      const lastLine = async () => (await emitted(page, 'scrollLine')).at(-1)?.[0];
      await scrollTo(18);
      await expect.poll(lastLine).toBe(0);
      await scrollTo(18 + 26 * 10 + 13);
      await expect.poll(lastLine).toBe(10.5);
      await page.evaluate(() => window.editorHarness.pane.scrollToLine(20));
      expect(await textarea(page).evaluate((area) => area.scrollTop)).toBe(26 * 20);
      await expect.poll(() => page.locator('.line-gutter').evaluate((gutter) => gutter.scrollTop)).toBe(26 * 20);
    });
  });
});

describe('the toolbar', () => {
  it('acts on the selection and never takes the focus from the text', async () => {
    await withEditor('hello world', async (page) => {
      await textarea(page).click();
      await select(page, 6, 11);
      const blurs = await countBlurs(page);
      await button(page, '加粗 Ctrl+B').click();
      expect(await content(page)).toBe('hello **world**');
      expect(await selection(page)).toEqual([8, 13]);
      expect(await focused(page)).toBe('TEXTAREA');
      expect(await blurs()).toBe(0);
      // the new step is one of its own
      expect((await emitted(page, 'update:modelValue')).at(-1)).toEqual(['hello **world**', undefined]);
    });
  });

  it('shows the emoji picker over the text, and an emoji replaces the selection without taking the focus', async () => {
    await withEditor('hello world', async (page) => {
      await textarea(page).click();
      await select(page, 0, 5);
      const blurs = await countBlurs(page);
      await button(page, '插入 Emoji').click();
      expect(await button(page, '插入 Emoji').getAttribute('class')).toContain('active');
      const last = page.locator('.emoji-picker .emoji-item').nth(29);
      // nothing clips the picker: the point at the middle of its last emoji is that emoji
      const onTop = await last.evaluate((item) => {
        const box = item.getBoundingClientRect();
        return document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2) === item;
      });
      expect(onTop).toBe(true);
      await last.click();
      expect(await content(page)).toBe('\u{1F3F7}\u{FE0F} world');
      expect(await selection(page)).toEqual([3, 3]);
      expect(await focused(page)).toBe('TEXTAREA');
      expect(await blurs()).toBe(0);
      expect(await page.locator('.emoji-picker').count()).toBe(0);
    });
  });

  it('sends undo and redo to the store', async () => {
    await withEditor('a', async (page) => {
      await textarea(page).click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type('b');
      await button(page, '撤销 Ctrl/Cmd+Z').click();
      expect(await content(page)).toBe('a');
      await button(page, '重做 Ctrl/Cmd+Shift+Z').click();
      expect(await content(page)).toBe('ab');
      expect(await emitted(page, 'history')).toEqual([[false], [true]]);
      expect(await focused(page)).toBe('TEXTAREA');
    });
  });
});

describe('keys', () => {
  it('indents the selected lines with Tab and outdents them with Shift+Tab, keeping the focus', async () => {
    await withEditor('a\nb\nc', async (page) => {
      await textarea(page).click();
      await select(page, 0, 3);
      await page.keyboard.press('Tab');
      expect(await content(page)).toBe('    a\n    b\nc');
      expect(await selection(page)).toEqual([0, 11]);
      expect(await focused(page)).toBe('TEXTAREA');
      await page.keyboard.press('Shift+Tab');
      expect(await content(page)).toBe('a\nb\nc');
      expect(await selection(page)).toEqual([0, 3]);
      // each is an undo step of its own
      await page.evaluate(() => window.editorHarness.undo());
      expect(await content(page)).toBe('    a\n    b\nc');
    });
  });

  it('makes the selection bold with Ctrl+B and italic with Ctrl+I', async () => {
    await withEditor('ab', async (page) => {
      await textarea(page).click();
      await select(page, 0, 2);
      await page.keyboard.press('Control+b');
      await page.keyboard.press('Control+i');
      expect(await content(page)).toBe('***ab***');
      expect(await selection(page)).toEqual([3, 5]);
    });
  });
});

describe('the members the workbench calls', () => {
  it('insert text as its own step, and hand the selection and scroll position out and back in', async () => {
    const lines = Array.from({ length: 80 }, (_, index) => `line ${index + 1}`);
    await withEditor(lines.join('\n'), async (page) => {
      await expect.poll(async () => (await gutterLabels(page)).length).toBe(80);
      await page.evaluate(() => window.editorHarness.pane.focusLine(40));
      const lineStart = lines.slice(0, 40).join('\n').length + 1;
      expect(await selection(page)).toEqual([lineStart, lineStart]);
      const scrolled = await textarea(page).evaluate((area) => area.scrollTop);
      expect(scrolled).toBeGreaterThan(0);

      await page.evaluate(() => window.editorHarness.pane.insertText('![图](a_assets/p.png)'));
      const inserted = await content(page);
      expect(inserted.slice(lineStart)).toMatch(/^!\[图\]\(a_assets\/p\.png\)line 41/);
      expect((await emitted(page, 'update:modelValue')).at(-1)).toEqual([inserted, undefined]);

      const view = await page.evaluate(() => window.editorHarness.pane.getView());
      expect(view).toEqual({ start: lineStart + 20, end: lineStart + 20, scroll: scrolled });
      await page.evaluate(() => {
        window.editorHarness.pane.restoreView({ start: 0, end: 4, scroll: 0 });
      });
      expect(await selection(page)).toEqual([0, 4]);
      await page.evaluate((saved) => window.editorHarness.pane.restoreView(saved), view);
      expect(await page.evaluate(() => window.editorHarness.pane.getView())).toEqual(view);
    });
  });
});
