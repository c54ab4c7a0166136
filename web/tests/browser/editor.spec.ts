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
    await input(page).waitFor();
    await page.evaluate((content) => window.editorHarness.setContent(content, true), text);
    // the new document is shown: its first line (a long document draws only the lines in view)
    await expect.poll(async () => (await shownText(page)).split('\n')[0]).toBe(text.split(/\r\n?|\n/)[0]);
    await body(page);
    expect(errors).toEqual([]);
  } finally {
    await context.close();
  }
}

// The editor's content element takes the keys; its lines show the text.
const input = (page: Page) => page.locator('.editor-pane .cm-content');
/** The drawn lines' text (every line of a short document is drawn), without the placeholder. */
const shownText = (page: Page) =>
  page.locator('.editor-pane .cm-line').evaluateAll((lines) =>
    lines
      .map((line) =>
        [...line.childNodes]
          .filter((node) => !(node instanceof Element && node.classList.contains('cm-placeholder')))
          .map((node) => node.textContent)
          .join(''),
      )
      .join('\n'),
  );
const content = (page: Page) => page.evaluate(() => window.editorHarness.content());
const view = (page: Page) => page.evaluate(() => window.editorHarness.pane.getView());
const selection = async (page: Page) => {
  const { start, end } = await view(page);
  return [start, end];
};
const focused = (page: Page) => page.evaluate(() => document.activeElement?.classList.contains('cm-content') ?? false);
/** The line-number gutter's entries in view: the label and the height of each. */
const gutterRows = (page: Page) =>
  page
    .locator('.cm-lineNumbers .cm-gutterElement')
    .evaluateAll((rows) =>
      rows
        .filter((row) => (row as HTMLElement).style.visibility !== 'hidden')
        .map((row) => ({ label: row.textContent, height: row.getBoundingClientRect().height })),
    );
const gutterLabels = async (page: Page) => (await gutterRows(page)).map((row) => row.label);
const emitted = (page: Page, event: string) =>
  page.evaluate((name) => window.editorHarness.emits.filter((e) => e.event === name).map((e) => e.args), event);
const select = (page: Page, start: number, end: number) =>
  page.evaluate(([s, e]) => window.editorHarness.pane.selectRange(s!, e!), [start, end]);
const button = (page: Page, label: string) => page.locator(`.editor-toolbar button[aria-label="${label}"]`);
const scroller = (page: Page) => page.locator('.editor-pane .cm-scroller');

/** Counts every time the editor loses the focus from now on. */
async function countBlurs(page: Page): Promise<() => Promise<number>> {
  await input(page).evaluate((element) => {
    (window as unknown as { blurs: number }).blurs = 0;
    element.addEventListener('blur', () => (window as unknown as { blurs: number }).blurs++);
  });
  return () => page.evaluate(() => (window as unknown as { blurs: number }).blurs);
}

describe('typing', () => {
  it('emits the whole text with the merge flag once per keystroke, and a burst is one undo step', async () => {
    await withEditor('start', async (page) => {
      await input(page).click();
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
      await expect.poll(() => shownText(page)).toBe('start');
      await expect.poll(() => button(page, '撤销 Ctrl/Cmd+Z').isDisabled()).toBe(true);
      expect(await button(page, '重做 Ctrl/Cmd+Shift+Z').isDisabled()).toBe(false);
    });
  });

  it('emits nothing while an input method composes, and the committed text once', async () => {
    await withEditor('', async (page) => {
      await input(page).click();
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Input.imeSetComposition', { text: 'zhong', selectionStart: 5, selectionEnd: 5 });
      await cdp.send('Input.imeSetComposition', { text: 'zhongwen', selectionStart: 8, selectionEnd: 8 });
      await expect.poll(() => shownText(page)).toBe('zhongwen');
      expect(await emitted(page, 'update:modelValue')).toEqual([]);
      await cdp.send('Input.insertText', { text: '中文' });
      await expect.poll(() => content(page)).toBe('中文');
      // a later task finds nothing more to send
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
      expect(await emitted(page, 'update:modelValue')).toEqual([['中文', true]]);
    });
  });

  it('turns the browser’s own undo into a request to the store', async () => {
    await withEditor('x', async (page) => {
      await input(page).click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type('ab');
      await page.keyboard.press('Control+z');
      expect(await emitted(page, 'history')).toEqual([[false]]);
      expect(await content(page)).toBe('x');
      await expect.poll(() => shownText(page)).toBe('x');
    });
  });

  it('selects the whole of a long document with Ctrl+A, not only the lines drawn', async () => {
    const lines = Array.from({ length: 5000 }, (_, index) => `line ${index + 1}`);
    await withEditor(lines.join('\n'), async (page) => {
      await input(page).click();
      await page.keyboard.press('Control+a');
      await page.keyboard.type('all');
      expect(await content(page)).toBe('all');
    });
  });
});

describe('line breaks', () => {
  it('keeps the CR LF line breaks of a document while the user types, enters and pastes', async () => {
    await withEditor('one\r\ntwo\r\nthree', async (page) => {
      await input(page).click();
      await select(page, 6, 6); // after the "t" of "two"
      // a change of font size renders the editor again; the caret stays
      await page.evaluate(() => window.editorHarness.setFontSize(16));
      await page.evaluate(() => new Promise(requestAnimationFrame));
      expect(await selection(page)).toEqual([6, 6]);
      await page.keyboard.type('XY');
      expect(await content(page)).toBe('one\r\ntXYwo\r\nthree');
      expect(await selection(page)).toEqual([8, 8]);
      await page.keyboard.press('Enter');
      expect(await content(page)).toBe('one\r\ntXY\r\nwo\r\nthree');
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.setData('text/plain', 'p\nq\rr');
        document.querySelector('.cm-content')!.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      });
      expect(await content(page)).toBe('one\r\ntXY\r\np\r\nq\r\nrwo\r\nthree');
      // every emitted text kept them
      for (const [text] of await emitted(page, 'update:modelValue')) expect(text).not.toMatch(/\r(?!\n)|(?<!\r)\n/);
    });
  });

  it('applies toolbar commands where the selection shows, counting a CR LF as two', async () => {
    await withEditor('one\r\ntwo\r\nthree', async (page) => {
      await input(page).click();
      await select(page, 10, 15);
      expect(await page.evaluate(() => getSelection()?.toString())).toBe('three');
      await button(page, '加粗 Ctrl+B').click();
      expect(await content(page)).toBe('one\r\ntwo\r\n**three**');
      expect(await selection(page)).toEqual([12, 17]);
      await button(page, '代码块').click();
      expect(await content(page)).toBe('one\r\ntwo\r\n**```\r\nthree\r\n```**');
    });
  });

  it('shows a document with mixed line breaks with LF and writes it back so at the first edit', async () => {
    await withEditor('one\r\ntwo\rthree\nfour', async (page) => {
      await input(page).click();
      await select(page, 8, 13);
      await button(page, '加粗 Ctrl+B').click();
      expect(await content(page)).toBe('one\ntwo\n**three**\nfour');
      expect(await selection(page)).toEqual([10, 15]);
    });
  });

  it('counts selection offsets in UTF-16 code units around an emoji and after CR LF lines', async () => {
    await withEditor('a\r\n\u{1F600}b\r\nc', async (page) => {
      await input(page).click();
      await select(page, 3, 3); // before the emoji
      await page.keyboard.press('Shift+ArrowRight');
      // the browser moves its selection; the editor reads it when the selection-change event comes
      await expect.poll(() => selection(page)).toEqual([3, 5]);
      expect(await page.evaluate(() => getSelection()?.toString())).toBe('\u{1F600}');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.type('X');
      expect(await content(page)).toBe('a\r\n\u{1F600}Xb\r\nc');
      expect(await selection(page)).toEqual([6, 6]);
      await page.keyboard.press('Control+End');
      await expect.poll(() => selection(page)).toEqual([10, 10]);
    });
  });
});

describe('the line gutter', () => {
  it('shows one number beside a line that wraps into three rows', async () => {
    await withEditor('first', async (page) => {
      // Characters per row from the editor's own font and content width (the font is monospace).
      const perRow = await page.locator('.cm-line').first().evaluate((line) => {
        const style = getComputedStyle(line);
        const context = document.createElement('canvas').getContext('2d')!;
        context.font = `${style.fontSize} ${style.fontFamily}`;
        const width = line.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        return Math.floor(width / context.measureText('x').width);
      });
      const long = 'x'.repeat(Math.floor(perRow * 2.5));
      const rest = Array.from({ length: 10 }, (_, index) => `line ${index + 3}`);
      await page.evaluate((text) => window.editorHarness.setContent(text, true), ['first', long, ...rest].join('\n'));
      await expect.poll(() => gutterLabels(page)).toEqual(['1', '2', ...rest.map((_, index) => String(index + 3))]);
      const rows = await gutterRows(page);
      expect(rows.map((row) => row.height)).toEqual([26, 78, ...rest.map(() => 26)]);
      // the number stands on the first row of its line
      const [numberTop, lineTop] = await page.evaluate(() => {
        const number = [...document.querySelectorAll('.cm-lineNumbers .cm-gutterElement')].find((row) => row.textContent === '2')!;
        return [number.getBoundingClientRect().top, document.querySelectorAll('.cm-line')[1]!.getBoundingClientRect().top];
      });
      expect(Math.abs(numberTop! - lineTop!)).toBeLessThan(1);
    });
  });

  it('shows a single 1 for an empty text, with the placeholder, and follows a change of font size', async () => {
    await withEditor('', async (page) => {
      await expect.poll(() => gutterLabels(page)).toEqual(['1']);
      expect(await page.locator('.cm-placeholder').textContent()).toBe('开始输入 Markdown...');
      const rowHeight = async () => (await gutterRows(page))[0]!.height;
      expect(await rowHeight()).toBe(26);
      await page.evaluate(() => window.editorHarness.setFontSize(24));
      await expect.poll(rowHeight).toBe(41);
      expect(await page.locator('.cm-line').first().evaluate((line) => getComputedStyle(line).lineHeight)).toBe('41px');
    });
  });

  it('reports the line at the top while scrolling, and scrolls to a line on request', async () => {
    const lines = Array.from({ length: 100 }, (_, index) => `line ${index + 1}`);
    await withEditor(lines.join('\n'), async (page) => {
      const scrollTo = (top: number) =>
        scroller(page).evaluate((element, value) => {
          element.scrollTop = value;
        }, top);
      const lastLine = async () => (await emitted(page, 'scrollLine')).at(-1)?.[0];
      await scrollTo(18 + 26 * 10 + 13);
      await expect.poll(lastLine).toBe(10.5);
      await scrollTo(18);
      await expect.poll(lastLine).toBe(0);
      await page.evaluate(() => window.editorHarness.pane.scrollToLine(20.5));
      await expect.poll(() => scroller(page).evaluate((element) => element.scrollTop)).toBe(26 * 20.5);
      // line 21 shows 18 px below the top edge, half of it scrolled away
      const lineTop = await page.evaluate(() => {
        const line = [...document.querySelectorAll('.cm-line')].find((element) => element.textContent === 'line 21')!;
        return line.getBoundingClientRect().top - document.querySelector('.cm-scroller')!.getBoundingClientRect().top;
      });
      expect(lineTop).toBe(18 - 13);
    });
  });
});

describe('the toolbar', () => {
  it('acts on the selection and never takes the focus from the text', async () => {
    await withEditor('hello world', async (page) => {
      await input(page).click();
      await select(page, 6, 11);
      const blurs = await countBlurs(page);
      await button(page, '加粗 Ctrl+B').click();
      expect(await content(page)).toBe('hello **world**');
      expect(await selection(page)).toEqual([8, 13]);
      expect(await focused(page)).toBe(true);
      expect(await blurs()).toBe(0);
      // the new step is one of its own
      expect((await emitted(page, 'update:modelValue')).at(-1)).toEqual(['hello **world**', undefined]);
      await page.keyboard.type('!');
      expect(await content(page)).toBe('hello **!**');
    });
  });

  it('shows the emoji picker over the text, and an emoji replaces the selection without taking the focus', async () => {
    await withEditor('hello world', async (page) => {
      await input(page).click();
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
      expect(await focused(page)).toBe(true);
      expect(await blurs()).toBe(0);
      expect(await page.locator('.emoji-picker').count()).toBe(0);
    });
  });

  it('sends undo and redo to the store', async () => {
    await withEditor('a', async (page) => {
      await input(page).click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type('b');
      await button(page, '撤销 Ctrl/Cmd+Z').click();
      expect(await content(page)).toBe('a');
      await expect.poll(() => shownText(page)).toBe('a');
      await button(page, '重做 Ctrl/Cmd+Shift+Z').click();
      expect(await content(page)).toBe('ab');
      await expect.poll(() => shownText(page)).toBe('ab');
      expect(await emitted(page, 'history')).toEqual([[false], [true]]);
      expect(await focused(page)).toBe(true);
    });
  });
});

describe('keys', () => {
  it('indents the selected lines with Tab and outdents them with Shift+Tab, keeping the focus', async () => {
    await withEditor('a\nb\nc', async (page) => {
      await input(page).click();
      await select(page, 0, 3);
      await page.keyboard.press('Tab');
      expect(await content(page)).toBe('    a\n    b\nc');
      expect(await selection(page)).toEqual([0, 11]);
      expect(await focused(page)).toBe(true);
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
      await input(page).click();
      await select(page, 0, 2);
      await page.keyboard.press('Control+b');
      await page.keyboard.press('Control+i');
      expect(await content(page)).toBe('***ab***');
      expect(await selection(page)).toEqual([3, 5]);
    });
  });
});

describe('a text from outside', () => {
  it('goes in as the smallest change: the caret and the scroll position far from it stay', async () => {
    // about 1 MB: 20,000 lines of 50 characters
    const text = Array.from({ length: 20_000 }, (_, index) => `line ${String(index).padStart(5, '0')} of a long document to edit.`).join('\n');
    await withEditor(text.slice(0, 2000), async (page) => {
      await page.evaluate((whole) => window.editorHarness.setContent(whole, true), text);
      await input(page).click();
      await select(page, 120, 120);
      await scroller(page).evaluate((element) => {
        element.scrollTop = 200;
      });
      await page.evaluate(() => new Promise(requestAnimationFrame));
      const before = await view(page);
      const firstLine = () => page.locator('.cm-line').first().textContent();
      const shownFirst = await firstLine();
      const middle = text.length / 2;
      // an edit in the middle as the store would make it (a replacement from the find bar, a reload)
      await page.evaluate((at) => {
        const current = window.editorHarness.content();
        window.editorHarness.setContent(`${current.slice(0, at)}INSERTED\n${current.slice(at)}`);
      }, middle);
      await expect.poll(() => page.evaluate(() => document.querySelector('.cm-content')!.textContent!.length)).toBeGreaterThan(0);
      await page.evaluate(() => new Promise(requestAnimationFrame));
      expect(await view(page)).toEqual(before);
      expect(await firstLine()).toBe(shownFirst);
      expect(await focused(page)).toBe(true);
      // the editor holds the new text: typing sends it whole
      await page.keyboard.type('Z');
      const expected = `${text.slice(0, 120)}Z${text.slice(120, middle)}INSERTED\n${text.slice(middle)}`;
      expect((await content(page)) === expected).toBe(true);
    });
  });
});

describe('the members the workbench calls', () => {
  it('insert text as its own step, and hand the selection and scroll position out and back in', async () => {
    const lines = Array.from({ length: 80 }, (_, index) => `line ${index + 1}`);
    await withEditor(lines.join('\n'), async (page) => {
      await page.evaluate(() => window.editorHarness.pane.focusLine(40));
      const lineStart = lines.slice(0, 40).join('\n').length + 1;
      expect(await selection(page)).toEqual([lineStart, lineStart]);
      // the line about a third down the view
      await expect.poll(() => scroller(page).evaluate((element) => element.scrollTop)).toBeGreaterThan(0);
      const lineTop = await page.evaluate(() => {
        const line = [...document.querySelectorAll('.cm-line')].find((element) => element.textContent === 'line 41')!;
        const box = document.querySelector('.cm-scroller')!;
        return (line.getBoundingClientRect().top - box.getBoundingClientRect().top - 18) / box.clientHeight;
      });
      expect(lineTop).toBeCloseTo(1 / 3, 1);
      const scrolled = await scroller(page).evaluate((element) => element.scrollTop);

      await page.evaluate(() => window.editorHarness.pane.insertText('![图](a_assets/p.png)'));
      const inserted = await content(page);
      expect(inserted.slice(lineStart)).toMatch(/^!\[图\]\(a_assets\/p\.png\)line 41/);
      expect((await emitted(page, 'update:modelValue')).at(-1)).toEqual([inserted, undefined]);

      const saved = await view(page);
      expect(saved).toEqual({ start: lineStart + 20, end: lineStart + 20, scroll: scrolled });
      await page.evaluate(() => window.editorHarness.pane.restoreView({ start: 0, end: 4, scroll: 0 }));
      await expect.poll(() => view(page)).toEqual({ start: 0, end: 4, scroll: 0 });
      await page.evaluate((back) => window.editorHarness.pane.restoreView(back), saved);
      await expect.poll(() => view(page)).toEqual(saved);
    });
  });

  it('selects a range on a line far down and shows that line', async () => {
    const lines = Array.from({ length: 3000 }, (_, index) => `line ${index + 1}`);
    await withEditor(lines.join('\r\n'), async (page) => {
      const start = lines.slice(0, 2500).join('\r\n').length + 2;
      await page.evaluate((at) => window.editorHarness.pane.selectRange(at, at + 9), start);
      expect(await selection(page)).toEqual([start, start + 9]);
      await expect.poll(() => page.evaluate(() => getSelection()?.toString())).toBe('line 2501');
      const shown = () =>
        page.evaluate(() => {
          const line = [...document.querySelectorAll('.cm-line')].find((element) => element.textContent === 'line 2501');
          const box = document.querySelector('.cm-scroller')!.getBoundingClientRect();
          const top = line?.getBoundingClientRect().top ?? -1;
          return top >= box.top && top < box.bottom;
        });
      await expect.poll(shown).toBe(true);
      expect(await focused(page)).toBe(true);
    });
  });
});
