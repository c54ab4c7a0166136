// The live preview in a real browser, mounted alone on a test page with the real store and engine.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { previewSession } from './preview-page/session';

const { withPreview, url } = previewSession();

const article = (page: Page) => page.locator('.markdown-body');
const content = (page: Page) => page.evaluate(() => window.previewHarness.content());
const renders = (page: Page) => page.evaluate(() => window.previewHarness.renders());
const emitted = (page: Page, event: string) =>
  page.evaluate((name) => window.previewHarness.emits.filter((e) => e.event === name).map((e) => e.args), event);
const run = (page: Page, command: string) => page.evaluate((name) => window.previewHarness.preview().runCommand(name), command);
const button = (page: Page, label: string) => page.locator(`.editor-toolbar button[aria-label="${label}"]`);

/** Puts a collapsed caret into the first text node of the element matching `selector`, at `offset`. */
function caretIn(page: Page, selector: string, offset: number): Promise<void> {
  return page.evaluate(
    ([css, at]) => {
      const element = document.querySelector(css as string)!;
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      const text = walker.nextNode()!;
      (document.querySelector('.markdown-body') as HTMLElement).focus();
      const range = document.createRange();
      range.setStart(text, at as number);
      range.collapse(true);
      getSelection()!.removeAllRanges();
      getSelection()!.addRange(range);
    },
    [selector, offset] as const,
  );
}

/** Waits for the render after `count` renders so far (a long document's takes its time on a loaded machine). */
async function nextRender(page: Page, count: number, timeout = 1000): Promise<void> {
  await expect.poll(() => renders(page), { timeout }).toBeGreaterThan(count);
}

/** Long enough for a render the preview would start (100 ms after a change) to have finished. */
const SETTLE_MS = 600;

describe('editing in place', () => {
  it('emits the whole text with the merge flag per keystroke, and the echo renders nothing: the caret stays', async () => {
    await withPreview(
      '# Title\n\nfirst paragraph\n\nsecond\n',
      async (page) => {
        const before = await renders(page);
        await article(page).locator('p').first().click();
        await caretIn(page, 'p', 5);
        await page.keyboard.type('XY');
        expect(await emitted(page, 'updateContent')).toEqual([
          ['# Title\n\nfirstX paragraph\n\nsecond\n', true],
          ['# Title\n\nfirstXY paragraph\n\nsecond\n', true],
        ]);
        await page.waitForTimeout(SETTLE_MS);
        expect(await renders(page)).toBe(before);
        await page.keyboard.type('Z');
        expect(await content(page)).toBe('# Title\n\nfirstXYZ paragraph\n\nsecond\n');
      },
      { editable: true },
    );
  });

  it('commits nothing while an input method composes, and the committed text once with the merge flag', async () => {
    await withPreview(
      'word\n',
      async (page) => {
        await caretIn(page, 'p', 4);
        const cdp = await page.context().newCDPSession(page);
        await cdp.send('Input.imeSetComposition', { text: 'zhong', selectionStart: 5, selectionEnd: 5 });
        await cdp.send('Input.imeSetComposition', { text: 'zhongwen', selectionStart: 8, selectionEnd: 8 });
        expect(await emitted(page, 'updateContent')).toEqual([]);
        await cdp.send('Input.insertText', { text: '中文' });
        await expect.poll(() => content(page)).toBe('word中文\n');
        expect(await emitted(page, 'updateContent')).toEqual([['word中文\n', true]]);
      },
      { editable: true },
    );
  });

  it('turns the browser’s undo into the store’s: the older text renders 100 ms later', async () => {
    await withPreview(
      'alpha\n',
      async (page) => {
        await caretIn(page, 'p', 5);
        await page.keyboard.type('!!');
        const before = await renders(page);
        await page.keyboard.press('Control+z');
        expect(await emitted(page, 'toolbarCommand')).toEqual([['undo']]);
        expect(await content(page)).toBe('alpha\n');
        await nextRender(page, before);
        expect(await article(page).innerText()).toBe('alpha');
      },
      { editable: true },
    );
  });

  it('commits on blur without the merge flag, and emits nothing when nothing changed', async () => {
    await withPreview(
      'one\n\ntwo\n',
      async (page) => {
        await caretIn(page, 'p', 3);
        await page.evaluate(() => (document.querySelector('.markdown-body') as HTMLElement).blur());
        expect(await emitted(page, 'updateContent')).toEqual([]);
        // An edit the input event did not see (a script's), found at the blur.
        await page.evaluate(() => {
          const page = document.querySelector('.markdown-body') as HTMLElement;
          page.focus();
          page.querySelector('p')!.append(' more');
          page.blur();
        });
        // A touched block is converted, and a converted block ends in a blank line.
        expect(await emitted(page, 'updateContent')).toEqual([['one more\n\ntwo\n', false]]);
      },
      { editable: true },
    );
  });

  it('ticks and unticks a task box in the editable preview only', async () => {
    await withPreview('- [ ] buy milk\n- [ ] call\n\nafter\n', async (page) => {
      const box = article(page).locator('input[type=checkbox]').first();
      await box.click({ force: true });
      expect(await box.isChecked()).toBe(false);
      await page.evaluate(() => window.previewHarness.setEditable(true));
      await box.click({ force: true });
      // The box writes "[x] " and the space after it in the page stays: it renders the same.
      expect(await content(page)).toBe('- [x]  buy milk\n- [ ]  call\n\nafter\n');
      // Unticked, the list is as the render left it: its exact source again.
      await box.click({ force: true });
      expect(await content(page)).toBe('- [ ] buy milk\n- [ ] call\n\nafter\n');
      expect((await emitted(page, 'updateContent')).map(([, coalesce]) => coalesce)).toEqual([false, false]);
    });
  });

  it('hands a page edit made while a newer text waits to render into that text, not over it', async () => {
    await withPreview(
      'one\n\ntwo\n',
      async (page) => {
        const typed = await page.evaluate(async () => {
          const harness = window.previewHarness;
          // The source editor changes the text; the property follows at the next update, the
          // render 100 ms later.
          harness.setContent('one\n\ntwo and more\n');
          await new Promise((resolve) => setTimeout(resolve, 0));
          const page = document.querySelector('.markdown-body') as HTMLElement;
          page.focus();
          // A blur of the unchanged page hands nothing back.
          page.blur();
          const untouched = harness.emits.filter((e) => e.event === 'updateContent').length;
          // Typing in the page before the render lands.
          page.focus();
          const range = document.createRange();
          range.setStart(page.querySelector('p')!.firstChild!, 3);
          getSelection()!.removeAllRanges();
          getSelection()!.addRange(range);
          document.execCommand('insertText', false, '!');
          return untouched;
        });
        expect(typed).toBe(0);
        expect(await content(page)).toBe('one!\n\ntwo and more\n');
        await expect.poll(() => article(page).innerText()).toBe('one!\n\ntwo and more');
      },
      { editable: true },
    );
  });
});

describe('commands', () => {
  it('cycles a paragraph through h2 … h6 and back, and an h1 to h2', async () => {
    await withPreview(
      'text\n\n# top\n',
      async (page) => {
        const expected = ['## text', '### text', '#### text', '##### text', '###### text', 'text'];
        for (const markdown of expected) {
          await caretIn(page, '.markdown-body > :first-child > :first-child', 1);
          await run(page, 'heading');
          expect((await content(page)).split('\n\n')[0]).toBe(markdown);
        }
        await caretIn(page, 'h1', 1);
        await run(page, 'heading');
        expect(await content(page)).toMatch(/## top\n*$/);
      },
      { editable: true },
    );
  });

  it('wraps an empty selection in a placeholder: `code` in backticks for inline code, text for a mark', async () => {
    await withPreview(
      'ab\n',
      async (page) => {
        await caretIn(page, 'p', 1);
        await run(page, 'inlineCode');
        expect(await page.evaluate(() => [document.querySelector('.markdown-body code')?.textContent, getSelection()!.toString()])).toEqual([
          '`code`',
          '`code`',
        ]);
        await caretIn(page, 'p', 0);
        await run(page, 'highlight');
        expect(await page.evaluate(() => document.querySelector('.markdown-body mark')?.textContent)).toBe('text');
        expect(await content(page)).toContain('==text==');
      },
      { editable: true },
    );
  });

  it('asks for a link, a formula and a footnote: a cancel or an empty answer inserts nothing, but an empty footnote', async () => {
    await withPreview(
      'word\n',
      async (page) => {
        const answers: (string | null)[] = [null, '', null, ''];
        const questions: string[] = [];
        page.on('dialog', (dialog) => {
          questions.push(`${dialog.message()}|${dialog.defaultValue()}`);
          const answer = answers.shift();
          void (answer === null ? dialog.dismiss() : dialog.accept(answer));
        });
        for (const command of ['link', 'link', 'math']) {
          await caretIn(page, 'p', 4);
          await run(page, command);
        }
        expect(await emitted(page, 'updateContent')).toEqual([]);
        await caretIn(page, 'p', 4);
        await run(page, 'footnote');
        expect(questions).toEqual(['请输入链接地址|https://', '请输入链接地址|https://', '输入 LaTeX 公式|\\sum_{i=1}^{n} i', '输入脚注内容|']);
        expect(await article(page).innerText()).toBe('word[^1]:');
        expect(await emitted(page, 'updateContent')).toHaveLength(1);
      },
      { editable: true },
    );
  });

  it('runs a toolbar button on the selection without taking the focus, and Ctrl+B as bold', async () => {
    await withPreview(
      'make this bold\n',
      async (page) => {
        await page.evaluate(() => {
          const text = document.querySelector('.markdown-body p')!.firstChild!;
          (document.querySelector('.markdown-body') as HTMLElement).focus();
          getSelection()!.setBaseAndExtent(text, 5, text, 9);
        });
        await button(page, '斜体 Ctrl+I').click();
        expect(await content(page)).toBe('make _this_ bold\n');
        await page.keyboard.press('Control+b');
        expect(await content(page)).toBe('make _**this**_ bold\n');
        expect(await page.evaluate(() => document.activeElement?.className)).toBe('markdown-body');
      },
      { editable: true },
    );
  });

  it('quotes the paragraph at the caret, and keeps the text when a heading level changes', async () => {
    await withPreview(
      'first\n\nsecond\n',
      async (page) => {
        await caretIn(page, '.markdown-body > :nth-child(2) p', 2);
        await run(page, 'quote');
        expect(await content(page)).toBe('first\n\n> second\n');
        await page.keyboard.type('X');
        expect(await content(page)).toBe('first\n\n> seXcond\n');
      },
      { editable: true },
    );
  });

  it('inserts a rendered table snippet at the caret, and does nothing read-only', async () => {
    await withPreview('before\n', async (page) => {
      await run(page, 'table');
      expect(await page.locator('.markdown-body table').count()).toBe(0);
      await page.evaluate(() => window.previewHarness.setEditable(true));
      await caretIn(page, 'p', 6);
      await run(page, 'table');
      await expect.poll(() => content(page)).toContain('| 列 1 | 列 2 |\n| --- | --- |\n| 内容 | 内容 |');
    });
  });
});

describe('links', () => {
  const DOCUMENT = '[to the end](#end)\n\n[web](https://example.com/)\n\n[file](notes/a.md)\n\n' + 'filler\n\n'.repeat(60) + '# End\n';

  const scrollTop = (page: Page) => article(page).evaluate((element) => element.scrollTop);

  it('scrolls to the heading of a "#" link read-only, only places the caret while editable, and scrolls on Ctrl+click', async () => {
    await withPreview(DOCUMENT, async (page) => {
      await article(page).locator('a', { hasText: 'to the end' }).click();
      await expect.poll(() => scrollTop(page)).toBeGreaterThan(500);
      await article(page).evaluate((element) => (element.scrollTop = 0));
      await page.evaluate(() => window.previewHarness.setEditable(true));
      await article(page).locator('a', { hasText: 'to the end' }).click();
      expect(await scrollTop(page)).toBe(0);
      expect(page.url()).not.toContain('#');
      await article(page).locator('a', { hasText: 'to the end' }).click({ modifiers: ['Control'] });
      await expect.poll(() => scrollTop(page)).toBeGreaterThan(500);
    });
  });

  it('without the shell opens a web address in a new window and nothing else', async () => {
    await withPreview(DOCUMENT, async (page) => {
      await page.context().route('https://example.com/**', (route) => route.fulfill({ body: 'elsewhere' }));
      const popup = page.context().waitForEvent('page');
      await article(page).locator('a', { hasText: 'web' }).click();
      expect((await popup).url()).toBe('https://example.com/');
      await article(page).locator('a', { hasText: 'file' }).click();
      await page.waitForTimeout(SETTLE_MS);
      expect(page.context().pages()).toHaveLength(2);
      expect(page.url()).toBe(url());
    });
  });
});

describe('find', () => {
  it('highlights every match, selects and replaces them, and finds in a new render', async () => {
    await withPreview(
      'cat and **ca**t\n\n- a cat\n',
      async (page) => {
        const highlighted = () => page.evaluate(() => CSS.highlights.get('quillbay-find')?.size ?? 0);
        expect(await page.evaluate(() => window.previewHarness.preview().find('', false))).toBe(0);
        expect(await highlighted()).toBe(0);
        expect(await page.evaluate(() => window.previewHarness.preview().find('CAT', false))).toBe(3);
        expect(await highlighted()).toBe(3);
        await page.evaluate(() => window.previewHarness.preview().selectMatch(2));
        expect(await page.evaluate(() => getSelection()!.toString())).toBe('cat');
        await page.evaluate(() => window.previewHarness.preview().replaceMatch(0, 'dog'));
        expect(await content(page)).toBe('dog and **ca**t\n\n- a cat\n');
        const before = await renders(page);
        await page.evaluate(() => window.previewHarness.setContent('cat cat cat cat\n'));
        await nextRender(page, before);
        expect(await page.evaluate(() => window.previewHarness.preview().find('cat', true))).toBe(4);
      },
      { editable: true },
    );
  });
});

describe('find in a long page', () => {
  const paragraphs = 600;
  // every other block is a reference definition, which shows nothing and takes no room
  const text = Array.from({ length: paragraphs }, (_, i) => `cat number ${i}\n\n[ref${i}]: https://example.com/${i}`).join('\n\n');
  /** The texts of the paragraphs that hold the ranges of a highlight, in page order. */
  const highlighted = (page: Page, name: string) =>
    page.evaluate((key) => {
      const highlight = CSS.highlights.get(key);
      return highlight ? [...highlight].map((range) => range.startContainer.parentElement!.textContent!) : [];
    }, name);
  /** The numbers of the paragraphs that the view shows at least in part. */
  const inView = (page: Page) =>
    article(page).evaluate((root) => {
      const view = root.getBoundingClientRect();
      return [...root.querySelectorAll('p')]
        .filter((p) => p.getBoundingClientRect().bottom > view.top && p.getBoundingClientRect().top < view.bottom)
        .map((p) => Number(p.textContent!.split(' ')[2]));
    });
  const numbers = (texts: string[]) => texts.map((line) => Number(line.split(' ')[2]));
  /** Whether the highlighted paragraphs take in every one in view and none much further off (the view shows about 20). */
  const nearView = (highlightedNumbers: number[], shown: number[]) =>
    shown.every((n) => highlightedNumbers.includes(n)) &&
    highlightedNumbers.every((n) => n >= Math.min(...shown) - 30 && n <= Math.max(...shown) + 30);

  it('counts every match but highlights only those in and near the view, following the scroll', async () => {
    await withPreview(
      text,
      async (page) => {
        await expect.poll(() => article(page).locator('p').count()).toBe(paragraphs);
        expect(await page.evaluate(() => window.previewHarness.preview().find('cat', false))).toBe(paragraphs);
        const atTop = numbers(await highlighted(page, 'quillbay-find'));
        expect(atTop[0]).toBe(0);
        expect(nearView(atTop, await inView(page))).toBe(true);

        for (const share of [0.5, 0.3, 0.77]) {
          await article(page).evaluate((root, at) => (root.scrollTop = root.scrollHeight * at), share);
          const shown = await inView(page);
          await expect.poll(async () => nearView(numbers(await highlighted(page, 'quillbay-find')), shown)).toBe(true);
        }

        // the last match is selected and marked, and the highlight follows it to the end
        await page.evaluate((n) => window.previewHarness.preview().selectMatch(n), paragraphs - 1);
        expect(await page.evaluate(() => getSelection()!.toString())).toBe('cat');
        expect(await highlighted(page, 'quillbay-find-current')).toEqual([`cat number ${paragraphs - 1}`]);
        await expect.poll(async () => numbers(await highlighted(page, 'quillbay-find'))).toContain(paragraphs - 1);

        // replacing all reaches the matches far from the view as well
        await page.evaluate(() => window.previewHarness.preview().replaceMatch(0, 'dog', true));
        expect((await content(page)).trimEnd()).toBe(text.replaceAll('cat', 'dog'));
      },
      { editable: true },
    );
  });
});

describe('rendering', () => {
  it('replaces only the changed block: the other wrappers keep their nodes and the drawn diagram stays', async () => {
    const text = '# A\n\n```mermaid\nflowchart LR\n  A --> B\n```\n\nsome text\n\nlast\n';
    await withPreview(text, async (page) => {
      await expect.poll(() => page.locator('.markdown-body .mermaid svg').count()).toBe(1);
      await page.evaluate(() => {
        for (const wrapper of document.querySelectorAll('.markdown-body > div')) (wrapper as HTMLElement & { mark?: boolean }).mark = true;
      });
      const before = await renders(page);
      await page.evaluate((changed) => window.previewHarness.setContent(changed), text.replace('some text', 'other text'));
      await nextRender(page, before);
      const kept = await page.evaluate(() =>
        Array.from(document.querySelectorAll('.markdown-body > div'), (wrapper) => (wrapper as HTMLElement & { mark?: boolean }).mark === true),
      );
      expect(kept).toEqual([true, true, false, true]);
      expect(await page.locator('.markdown-body .mermaid svg').count()).toBe(1);
      expect(await article(page).locator('[data-quillbay-block="2"]').innerText()).toBe('other text');
    });
  });

  it('still counts an edit typed while diagrams draw as an edit', async () => {
    await withPreview(
      'start\n',
      async (page) => {
        const editedBeforeDrawn = await page.evaluate(
          () =>
            new Promise<boolean>((resolve) => {
              window.previewHarness.setContent('```mermaid\nflowchart LR\n  A --> B\n```\n\nwords\n');
              // Right after the page changes, while mermaid loads.
              const observer = new MutationObserver(() => {
                const paragraph = document.querySelector('.markdown-body p');
                if (paragraph?.textContent !== 'words') return;
                observer.disconnect();
                const drawn = document.querySelector('.markdown-body .mermaid svg') !== null;
                const page = document.querySelector('.markdown-body') as HTMLElement;
                page.focus();
                const range = document.createRange();
                range.setStart(paragraph.firstChild!, 5);
                getSelection()!.removeAllRanges();
                getSelection()!.addRange(range);
                document.execCommand('insertText', false, '!');
                resolve(!drawn);
              });
              observer.observe(document.querySelector('.markdown-body')!, { childList: true, subtree: true });
            }),
        );
        expect(editedBeforeDrawn).toBe(true);
        await expect.poll(() => page.locator('.markdown-body .mermaid svg').count()).toBe(1);
        expect(await content(page)).toContain('words!');
        await page.evaluate(() => (document.querySelector('.markdown-body') as HTMLElement).blur());
        expect(await content(page)).toContain('words!');
      },
      { editable: true },
    );
  });

  it('renders a new file path afresh with an unchanged text', async () => {
    await withPreview('![图](pic.png)\n', async (page) => {
      const before = await renders(page);
      await page.evaluate(() => window.previewHarness.setFilePath('/docs/a.md'));
      await nextRender(page, before);
      expect(await article(page).locator('img').getAttribute('data-quillbay-image')).toBe('pic.png');
    });
  });

  it('gives a broken image the error class', async () => {
    await withPreview('![gone](missing.png)\n', async (page) => {
      await expect.poll(() => article(page).locator('img.quillbay-image-error').count()).toBe(1);
    });
  });
});

describe('scroll mapping', () => {
  const DOCUMENT = Array.from({ length: 80 }, (_, index) => `paragraph ${index}`).join('\n\n') + '\n';

  it('reports the first block’s line at the top, a fraction between blocks, and scrolls to a line', async () => {
    await withPreview(
      DOCUMENT,
      async (page) => {
        const lines = () => emitted(page, 'scrollLine');
        await article(page).evaluate((element) => (element.scrollTop = 1));
        await article(page).evaluate((element) => (element.scrollTop = 0));
        await expect.poll(async () => (await lines()).at(-1)).toEqual([0]);
        await page.evaluate(() => window.previewHarness.preview().scrollToLine(40));
        const top = await article(page).evaluate((element) => {
          const block = element.querySelector('[data-source-line="40"]')!.firstElementChild!;
          return block.getBoundingClientRect().top - element.getBoundingClientRect().top;
        });
        expect(Math.abs(top)).toBeLessThan(1);
        await expect.poll(async () => ((await lines()).at(-1)?.[0] as number) ?? -1).toBeCloseTo(40, 1);
        await page.evaluate(() => window.previewHarness.preview().scrollToLine(41));
        await expect.poll(async () => (await lines()).at(-1)?.[0] as number).toBeCloseTo(41, 1);
        // Before the first block's line: the first block's top, below the page's padding.
        await page.evaluate(() => window.previewHarness.preview().scrollToLine(-5));
        const firstTop = await article(page).evaluate((element) => {
          const block = element.querySelector('p')!;
          return [element.scrollTop, block.getBoundingClientRect().top - element.getBoundingClientRect().top];
        });
        expect(firstTop[0]).toBeGreaterThan(40);
        expect(Math.abs(firstTop[1]!)).toBeLessThan(1);
      },
      { height: 400 },
    );
  });
});

describe('a long document, put in slice by slice', () => {
  const paragraphs = (count: number, word: string) => Array.from({ length: count }, (_, index) => `${word} ${index}`).join('\n\n') + '\n';
  const LONG = paragraphs(3000, 'paragraph');
  const LONG_RENDER_MS = 30_000;

  /**
   * Shows `text` in place of the shown document and, when its render has first put wrappers into the page, runs `atFirstShow` (a
   * function's source, given the article) in the page; gives what it returned.
   */
  function atFirstShow(page: Page, text: string, atFirstShow: string): Promise<unknown> {
    return page.evaluate(
      ([markdown, script]) =>
        new Promise((resolve) => {
          const element = document.querySelector('.markdown-body') as HTMLElement;
          const rendersBefore = window.previewHarness.renders();
          const observer = new MutationObserver(() => {
            if (element.childElementCount < 1000) return;
            observer.disconnect();
            resolve({ rendersBefore, value: (0, eval)(script as string)(element) });
          });
          observer.observe(element, { childList: true });
          window.previewHarness.setContent(markdown as string);
        }),
      [text, atFirstShow] as const,
    );
  }

  it('shows the first slice with every wrapper in place, and ends with every block shown', async () => {
    await withPreview('start\n', async (page) => {
      const first = (await atFirstShow(page, LONG, `(article) => ({
        wrappers: article.childElementCount,
        empty: Array.from(article.children).filter((wrapper) => !wrapper.hasChildNodes()).length,
      })`)) as { rendersBefore: number; value: { wrappers: number; empty: number } };
      expect(first.value.wrappers).toBe(3000);
      expect(first.value.empty).toBeGreaterThan(1000);
      await nextRender(page, first.rendersBefore, LONG_RENDER_MS);
      const shown = await article(page).evaluate((element) => Array.from(element.children, (wrapper) => wrapper.querySelector('p')?.textContent));
      expect(shown).toEqual(Array.from({ length: 3000 }, (_, index) => `paragraph ${index}`));
    });
  });

  it('keeps every block when the user types before the last slice is in', async () => {
    await withPreview(
      'start\n',
      async (page) => {
        const first = (await atFirstShow(page, LONG, `(article) => {
          const text = article.querySelector('p').firstChild;
          article.focus();
          getSelection().setBaseAndExtent(text, 0, text, 0);
          document.execCommand('insertText', false, 'typed ');
          return Array.from(article.children).filter((wrapper) => !wrapper.hasChildNodes()).length;
        }`)) as { rendersBefore: number; value: number };
        expect(first.value).toBeGreaterThan(1000);
        await expect.poll(() => content(page)).toBe(`typed ${LONG}`);
        await expect.poll(() => article(page).evaluate((element) => element.querySelectorAll('p').length), { timeout: LONG_RENDER_MS }).toBe(3000);
        await page.evaluate(() => (document.querySelector('.markdown-body') as HTMLElement).blur());
        expect(await content(page)).toBe(`typed ${LONG}`);
      },
      { editable: true },
    );
  });

  it('drops the rest of a render when a newer change comes while it puts in its slices', async () => {
    await withPreview('start\n', async (page) => {
      const newer = paragraphs(3000, 'newer');
      const first = (await atFirstShow(page, LONG, `(article) => {
        window.previewHarness.setContent(${JSON.stringify(newer)});
        return true;
      }`)) as { rendersBefore: number };
      await nextRender(page, first.rendersBefore, LONG_RENDER_MS);
      await page.waitForTimeout(SETTLE_MS);
      const words = await article(page).evaluate((element) => Array.from(element.children, (wrapper) => wrapper.querySelector('p')?.textContent));
      expect(words).toEqual(Array.from({ length: 3000 }, (_, index) => `newer ${index}`));
      expect(await renders(page)).toBe(first.rendersBefore + 1);
    });
  });

  it('renders from the line in view on, and blocks put in above the view do not move it', async () => {
    await withPreview(
      LONG,
      async (page) => {
        const topOf = (line: number) =>
          article(page).evaluate((element, at) => {
            const block = element.querySelector(`[data-source-line="${at}"]`)!.firstElementChild!;
            return block.getBoundingClientRect().top - element.getBoundingClientRect().top;
          }, line);
        await page.evaluate(() => window.previewHarness.preview().scrollToLine(3000));
        await expect.poll(async () => Math.abs(await topOf(3000)), { timeout: LONG_RENDER_MS }).toBeLessThan(1);
        // A new path renders every block again, from the line in view on.
        const first = (await page.evaluate(
          () =>
            new Promise((resolve) => {
              const element = document.querySelector('.markdown-body') as HTMLElement;
              const rendersBefore = window.previewHarness.renders();
              const observer = new MutationObserver(() => {
                observer.disconnect();
                const empty = (line: number) => !element.querySelector(`[data-source-line="${line}"]`)!.hasChildNodes();
                resolve({ rendersBefore, startEmpty: empty(0), viewEmpty: empty(3000) });
              });
              observer.observe(element, { childList: true });
              window.previewHarness.setFilePath('/docs/long.md');
            }),
        )) as { rendersBefore: number; startEmpty: boolean; viewEmpty: boolean };
        expect(first).toMatchObject({ startEmpty: true, viewEmpty: false });
        await nextRender(page, first.rendersBefore, LONG_RENDER_MS);
        expect(Math.abs(await topOf(3000))).toBeLessThan(1);
      },
      { height: 400 },
    );
  });

  it('keeps a diagram drawn from a later slice when the next change leaves its block alone', async () => {
    await withPreview('start\n', async (page) => {
      const before = await renders(page);
      await page.evaluate((text) => window.previewHarness.setContent(text), `${LONG}\n\`\`\`mermaid\nflowchart LR\n  A --> B\n\`\`\`\n`);
      await nextRender(page, before, LONG_RENDER_MS);
      await expect.poll(() => page.locator('.markdown-body .mermaid svg').count()).toBe(1);
      await page.evaluate(() => ((document.querySelector('.markdown-body .mermaid svg') as SVGElement & { mark?: boolean }).mark = true));
      const count = await renders(page);
      await page.evaluate(() => window.previewHarness.setContent(window.previewHarness.content().replace('paragraph 1\n', 'paragraph one\n')));
      await nextRender(page, count, LONG_RENDER_MS);
      expect(await article(page).locator('[data-source-line="2"] p').innerText()).toBe('paragraph one');
      expect(await page.evaluate(() => (document.querySelector('.markdown-body .mermaid svg') as SVGElement & { mark?: boolean }).mark)).toBe(true);
    });
  });

  it('scrolls to a line asked for before its block is in, once it is', async () => {
    await withPreview(
      'start\n',
      async (page) => {
        const first = (await atFirstShow(page, LONG, `(article) => {
          const target = article.querySelector('[data-source-line="5000"]');
          window.previewHarness.preview().scrollToLine(5000);
          return target.hasChildNodes();
        }`)) as { rendersBefore: number; value: boolean };
        expect(first.value).toBe(false);
        await nextRender(page, first.rendersBefore, LONG_RENDER_MS);
        const top = await article(page).evaluate((element) => {
          const block = element.querySelector('[data-source-line="5000"]')!.firstElementChild!;
          return block.getBoundingClientRect().top - element.getBoundingClientRect().top;
        });
        expect(Math.abs(top)).toBeLessThan(1);
      },
      { height: 400 },
    );
  });
});
