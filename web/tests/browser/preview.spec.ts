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
        // Each block renders with the document's 600 definitions: rendering the blocks never shown takes a while.
        await expect.poll(() => page.evaluate(() => window.previewHarness.preview().find('cat', false)), { timeout: 30_000 }).toBe(paragraphs);
        const atTop = numbers(await highlighted(page, 'quillbay-find'));
        expect(atTop[0]).toBe(0);
        expect(nearView(atTop, await inView(page))).toBe(true);

        for (const share of [0.5, 0.3, 0.77]) {
          await article(page).evaluate((root, at) => (root.scrollTop = root.scrollHeight * at), share);
          // The blocks that come into view fill at the next frames, and the highlight follows them.
          await expect.poll(async () => nearView(numbers(await highlighted(page, 'quillbay-find')), await inView(page))).toBe(true);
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
        // The line stays at the top while the blocks around it fill and take their real heights.
        const top = () =>
          article(page).evaluate((element) => {
            const block = element.querySelector('[data-source-line="40"]')!.firstElementChild;
            return block ? Math.abs(block.getBoundingClientRect().top - element.getBoundingClientRect().top) : Infinity;
          });
        await expect.poll(top).toBeLessThan(1);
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

describe('a long document, filled only around the view', () => {
  const paragraphs = (count: number, word: string) => Array.from({ length: count }, (_, index) => `${word} ${index}`).join('\n\n') + '\n';
  const LONG = paragraphs(3000, 'paragraph');

  /** A deterministic pseudo-random source (Park–Miller). */
  function randomSource(seed: number) {
    let state = seed;
    return () => (state = (state * 16807) % 2147483647) / 2147483647;
  }

  /**
   * `count` blocks of every kind the page fills differently, apart by varying blank lines (some
   * holding spaces): headings repeating their texts, inline markup and formulas, lists, tables,
   * code with blank lines, quotes, display formulas, diagrams and reference links. Each
   * paragraph starts with "para <n>", those that are plain words with "para <n> plain".
   */
  function variedDocument(count: number, seed = 11): string {
    const random = randomSource(seed);
    const kinds = [
      (n: number) => `para ${n} with **bold**, \`code\` and a [link](https://example.com/${n}).`,
      (n: number) => `## Heading ${n % 7}`,
      (n: number) => `- item ${n}\n- second ${n}\n  continued`,
      (n: number) => `| a | b |\n| :- | -: |\n| ${n} | x${n} |`,
      (n: number) => `\`\`\`js\nconst x = ${n};\n\n\nlet y;\n\`\`\``,
      (n: number) => `para ${n} plain words ${'word '.repeat(n % 23)}end`,
      (n: number) => `> quote ${n}\n> more`,
      (n: number) => `$$\nx^{${n}}\n$$`,
      (n: number) => `para ${n} with $a_{${n}}$ inline and a [reference][ref].`,
    ];
    const blocks = Array.from({ length: count }, (_, n) =>
      n % 997 === 500 ? `\`\`\`mermaid\ngraph TD\n  A${n} --> B${n}\n\`\`\`` : kinds[Math.floor(random() * kinds.length)]!(n),
    );
    blocks.push('[ref]: https://example.com/reference "Title"');
    const gaps = ['\n\n', '\n\n\n', '\n \n', '\n\t\n\n'];
    return blocks.map((block, n) => block + gaps[n % gaps.length]).join('');
  }

  /** The wrappers' state: how many, which hold html, and whether every empty one has a height. */
  const wrapperState = (page: Page) =>
    article(page).evaluate((root) => {
      const wrappers = Array.from(root.children) as HTMLElement[];
      return {
        count: wrappers.length,
        filled: wrappers.flatMap((wrapper, index) => (wrapper.hasChildNodes() ? [index] : [])),
        emptyWithoutHeight: wrappers.filter((wrapper) => !wrapper.hasChildNodes() && !(parseFloat(wrapper.style.height) >= 0)).length,
      };
    });

  /** The index of the wrapper at the top of the view and its top below the view's top, in px. */
  const topWrapper = (page: Page) =>
    article(page).evaluate((root) => {
      const view = root.getBoundingClientRect().top;
      const wrappers = Array.from(root.children);
      const index = wrappers.findIndex((wrapper) => wrapper.getBoundingClientRect().bottom > view);
      return { index, offset: wrappers[index]!.getBoundingClientRect().top - view, filled: wrappers[index]!.hasChildNodes() };
    });

  /** Lets the page take a few frames: fills, their measurements and the corrections they bring. */
  const frames = (page: Page, count = 4) =>
    page.evaluate(
      (n) =>
        new Promise<void>((resolve) => {
          const step = (left: number) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
          step(n);
        }),
      count,
    );

  it('holds html only in the blocks in and near the view, and fills and empties them as the view moves', async () => {
    await withPreview(
      LONG,
      async (page) => {
        const first = await wrapperState(page);
        expect(first.count).toBe(3000);
        expect(first.filled[0]).toBe(0);
        expect(first.filled.length).toBeLessThan(100);
        expect(first.emptyWithoutHeight).toBe(0);
        const firstHeight = await article(page).evaluate((root) => root.children[0]!.getBoundingClientRect().height);
        expect(await article(page).evaluate((root) => root.scrollHeight)).toBeGreaterThan(3000 * 20);

        await article(page).evaluate((root) => (root.scrollTop = root.scrollHeight / 2));
        await expect.poll(async () => (await topWrapper(page)).filled).toBe(true);
        const middle = await wrapperState(page);
        const top = (await topWrapper(page)).index;
        expect(middle.filled).toContain(top);
        expect(middle.filled.every((index) => Math.abs(index - top) < 100)).toBe(true);
        // The first block, far away now, is empty and as high as it was measured.
        const emptied = await article(page).evaluate((root) => [root.children[0]!.hasChildNodes(), parseFloat((root.children[0] as HTMLElement).style.height)] as const);
        expect(emptied[0]).toBe(false);
        expect(emptied[1]).toBeCloseTo(firstHeight, 2);
        expect(await article(page).locator('[data-source-line="0"]').evaluate((wrapper) => wrapper.getBoundingClientRect().height)).toBeCloseTo(firstHeight, 3);
      },
      { height: 400 },
    );
  });

  it('keeps every untouched block byte for byte through a seeded run of scrolls, jumps, preview edits and source edits', async () => {
    const text = variedDocument(5000);
    await withPreview(
      text,
      async (page) => {
        const random = randomSource(5);
        // An edited paragraph is the converter's to write: it is compared by its words only.
        const masked = (markdown: string) => markdown.replace(/^E?para (\d+) plain[^\n]*\n(?:[ \t]*\n)*/gm, (_, n: string) => `<${n}>\n`);
        let expected = text;
        const lines = text.split('\n').length;
        const commitAndCheck = async (edited: boolean) => {
          await page.evaluate(() => (document.querySelector('.markdown-body') as HTMLElement).blur());
          const now = await content(page);
          if (edited) expect(masked(now)).toBe(masked(expected));
          else expect(now).toBe(expected);
          expected = now;
        };
        const ran = { scroll: 0, jump: 0, previewEdit: 0, sourceEdit: 0 };
        for (let step = 0; step < 30; step++) {
          const choice = random();
          if (choice < 0.3) {
            await article(page).evaluate((root, share) => (root.scrollTop = root.scrollHeight * share), random());
            await frames(page);
            await commitAndCheck(false);
            ran.scroll++;
          } else if (choice < 0.5) {
            await page.evaluate((line) => window.previewHarness.preview().scrollToLine(line), Math.floor(random() * lines));
            await frames(page);
            await commitAndCheck(false);
            ran.jump++;
          } else if (choice < 0.8) {
            // Type into a plain paragraph, jumped to first.
            const plain = [...expected.matchAll(/^para (\d+) plain/gm)];
            const target = plain[Math.floor(random() * plain.length)]!;
            const line = expected.slice(0, target.index).split('\n').length - 1;
            await page.evaluate((at) => window.previewHarness.preview().scrollToLine(at), line);
            await expect.poll(() => article(page).evaluate((root, at) => root.querySelector(`[data-source-line="${at}"]`)!.hasChildNodes(), line)).toBe(true);
            await article(page).evaluate((root, at) => {
              const paragraph = root.querySelector(`[data-source-line="${at}"] p`)!;
              root.focus();
              getSelection()!.setBaseAndExtent(paragraph.firstChild!, 0, paragraph.firstChild!, 0);
            }, line);
            await page.keyboard.type('E');
            expected = expected.replace(new RegExp(`^para ${target[1]} plain`, 'm'), `Epara ${target[1]} plain`);
            await commitAndCheck(true);
            ran.previewEdit++;
          } else {
            const marked = [...expected.matchAll(/^para (\d+) with \*\*/gm)];
            const n = marked[Math.floor(random() * marked.length)]![1];
            expected = expected.replace(new RegExp(`^para ${n} with`, 'm'), `para ${n} S with`);
            const before = await renders(page);
            await page.evaluate((next) => window.previewHarness.setContent(next), expected);
            await nextRender(page, before, 10_000);
            await commitAndCheck(false);
            ran.sourceEdit++;
          }
        }
        expect(Object.values(ran).every((count) => count >= 2), JSON.stringify(ran)).toBe(true);
      },
      { editable: true, height: 500 },
    );
  });

  it('keeps the blank-line bytes of an LF and a CR LF file when the page is scrolled, jumped in and left without an edit', async () => {
    for (const lineBreak of ['\n', '\r\n']) {
      const text = variedDocument(3000, 3).replaceAll('\n', lineBreak);
      await withPreview(
        text,
        async (page) => {
          await article(page).evaluate((root) => (root.scrollTop = root.scrollHeight * 0.7));
          await frames(page);
          await page.evaluate(() => window.previewHarness.preview().scrollToLine(10));
          await frames(page);
          await page.evaluate(() => (document.querySelector('.markdown-body') as HTMLElement).blur());
          expect(await content(page)).toBe(text);
        },
        { editable: true },
      );
    }
  });

  it('counts the matches of the whole rendered page, blocks never shown included', async () => {
    const documents = [
      variedDocument(1500, 21),
      `${Array.from({ length: 900 }, (_, n) => `中文段落 ${n} 预览 Σσ ς ${n % 3 === 0 ? '**预览**' : ''}`).join('\n\n')}\n`,
    ];
    const queries: [string, boolean][] = [
      ['para', false],
      ['Heading 3', false],
      ['X', true],
      ['x', false],
      ['item 1', false],
      ['reference', false],
      ['预览', false],
      ['σ', false],
    ];
    for (const text of documents) {
      await withPreview(
        text,
        async (page) => {
          for (const [query, caseSensitive] of queries) {
            const whole = await page.evaluate(([markdown, q, c]) => window.previewHarness.wholePageMatches(markdown as string, q as string, c as boolean), [
              text,
              query,
              caseSensitive,
            ] as const);
            await expect
              .poll(() => page.evaluate(([q, c]) => window.previewHarness.preview().find(q as string, c as boolean), [query, caseSensitive] as const), {
                timeout: 20_000,
              })
              .toBe(whole);
          }
        },
        { height: 400 },
      );
    }
  });

  it('keeps the block at the top of the view in place while blocks above it fill, and a line jumped to at the top', async () => {
    // Table cells wrap to far more lines than their estimate gives them.
    const text = `${Array.from({ length: 1500 }, (_, n) => (n % 3 === 0 ? `| c |\n| - |\n| ${'long words '.repeat(40 + (n % 50))} |` : `block ${n}`)).join('\n\n')}\n`;
    await withPreview(
      text,
      async (page) => {
        await article(page).evaluate((root) => (root.scrollTop = root.scrollHeight * 0.6));
        await frames(page, 1);
        const before = await topWrapper(page);
        await expect
          .poll(() => article(page).evaluate((root, index) => root.children[index - 3]!.hasChildNodes(), before.index))
          .toBe(true);
        await frames(page);
        const after = await topWrapper(page);
        expect(after.index).toBe(before.index);
        expect(Math.abs(after.offset - before.offset)).toBeLessThan(1);

        await page.evaluate(() => window.previewHarness.preview().scrollToLine(900));
        const target = () => article(page).evaluate((root) => {
          const wrapper = root.querySelector('[data-source-line="900"]')!;
          return { filled: wrapper.hasChildNodes(), top: wrapper.getBoundingClientRect().top - root.getBoundingClientRect().top };
        });
        await expect.poll(async () => (await target()).filled).toBe(true);
        await frames(page, 6);
        expect(Math.abs((await target()).top)).toBeLessThan(1);
      },
      { height: 400 },
    );
  });

  it('keeps an edit the user is still composing when its block scrolls far away', async () => {
    await withPreview(
      LONG,
      async (page) => {
        await caretIn(page, 'p', 0);
        const cdp = await page.context().newCDPSession(page);
        await cdp.send('Input.imeSetComposition', { text: 'zhong', selectionStart: 5, selectionEnd: 5 });
        await article(page).evaluate((root) => (root.scrollTop = root.scrollHeight));
        await expect.poll(async () => (await topWrapper(page)).filled).toBe(true);
        await frames(page);
        expect(await article(page).evaluate((root) => root.children[0]!.hasChildNodes())).toBe(true);
        await cdp.send('Input.insertText', { text: '中文' });
        await expect.poll(() => content(page)).toBe(`中文${LONG}`);
      },
      { editable: true, height: 400 },
    );
  });

  it('comes back to a tab at its place, from the blocks it kept', async () => {
    await withPreview(
      LONG,
      async (page) => {
        await page.evaluate(() => window.previewHarness.preview().scrollToLine(3000));
        await expect.poll(async () => (await topWrapper(page)).filled).toBe(true);
        await frames(page);
        const place = await article(page).evaluate((root) => root.scrollTop);
        const top = await topWrapper(page);
        const before = await renders(page);
        const tab = await page.evaluate(() => window.previewHarness.showTab());
        await nextRender(page, before);
        const back = await renders(page);
        await page.evaluate((id) => window.previewHarness.showTab(id), tab);
        await nextRender(page, back);
        expect(await article(page).evaluate((root) => [root.children.length, root.scrollTop])).toEqual([3000, place]);
        expect(await topWrapper(page)).toEqual(top);
      },
      { height: 400 },
    );
  });

  it('draws a diagram once and keeps the drawing while other blocks change, fill and empty', async () => {
    await withPreview('start\n', async (page) => {
      const before = await renders(page);
      await page.evaluate((text) => window.previewHarness.setContent(text), `\`\`\`mermaid\nflowchart LR\n  A --> B\n\`\`\`\n\n${LONG}`);
      await nextRender(page, before);
      await expect.poll(() => page.locator('.markdown-body .mermaid svg').count()).toBe(1);
      await page.evaluate(() => ((document.querySelector('.markdown-body .mermaid svg') as SVGElement & { mark?: boolean }).mark = true));
      const count = await renders(page);
      await page.evaluate(() => window.previewHarness.setContent(window.previewHarness.content().replace('paragraph 1\n', 'paragraph one\n')));
      await nextRender(page, count);
      expect(await article(page).locator('[data-source-line="7"] p').innerText()).toBe('paragraph one');
      expect(await page.evaluate(() => (document.querySelector('.markdown-body .mermaid svg') as SVGElement & { mark?: boolean }).mark)).toBe(true);
      // Scrolled far away and back, the block comes back drawn from the html kept for it.
      await article(page).evaluate((root) => (root.scrollTop = root.scrollHeight));
      await expect.poll(() => page.locator('.markdown-body .mermaid').count()).toBe(0);
      await article(page).evaluate((root) => (root.scrollTop = 0));
      await expect.poll(() => page.locator('.markdown-body .mermaid[data-processed] svg').count()).toBe(1);
      await page.evaluate(() => (document.querySelector('.markdown-body') as HTMLElement).blur());
      expect(await content(page)).toBe(`\`\`\`mermaid\nflowchart LR\n  A --> B\n\`\`\`\n\n${LONG.replace('paragraph 1\n', 'paragraph one\n')}`);
    });
  });
});
