// Table editing in the live preview, in a real browser: the table menu (opening, every entry, every
// cause that closes it), Tab between cells, grid paste and the outline of the cell holding the caret.
// Each change must reach the Markdown as a pipe table and leave every other block as it was.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { previewSession, type PreviewOptions } from './preview-page/session';

const { withPreview: withRenderedPreview } = previewSession();

const BEFORE = '# Title\n\nbefore the table\n\n';
const AFTER = '\n\nafter the table\n';
const TABLE = '| a | b |\n| --- | --- |\n| c | d |';
/** A document whose table sits between two other blocks, which every edit must keep byte for byte. */
const around = (table: string) => `${BEFORE}${table}${AFTER}`;

/** The preview of `text`, editable unless told otherwise. */
const withPreview = (text: string, body: (page: Page) => Promise<void>, options: PreviewOptions = {}) =>
  withRenderedPreview(text, body, { editable: true, ...options });

const content = (page: Page) => page.evaluate(() => window.previewHarness.content());
const updates = (page: Page) =>
  page.evaluate(() => window.previewHarness.emits.filter((e) => e.event === 'updateContent').map((e) => e.args as [string, boolean]));
const menu = (page: Page) => page.locator('[role="menu"][aria-label="表格编辑"]');
const entry = (page: Page, label: string) => menu(page).locator('[role="menuitem"]', { hasText: label });

/** Right-clicks the middle of the element matching `selector`; gives the pointer's client position. */
async function rightClick(page: Page, selector: string): Promise<{ x: number; y: number }> {
  const box = (await page.locator(`.markdown-body ${selector}`).first().boundingBox())!;
  const point = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
  await page.mouse.click(point.x, point.y, { button: 'right' });
  return point;
}

async function choose(page: Page, selector: string, label: string): Promise<void> {
  await rightClick(page, selector);
  await entry(page, label).click();
  await expect.poll(() => menu(page).isVisible()).toBe(false);
}

/** Whether the next contextmenu event on the page gets its default prevented (read after the preview's handler). */
function watchContextMenus(page: Page): Promise<void> {
  return page.evaluate(() => {
    const seen: boolean[] = [];
    (window as unknown as { contextMenus: boolean[] }).contextMenus = seen;
    window.addEventListener('contextmenu', (event) => seen.push(event.defaultPrevented));
  });
}
const contextMenus = (page: Page) => page.evaluate(() => (window as unknown as { contextMenus: boolean[] }).contextMenus);

/** The text and tag of the cell holding the selection's anchor, with the anchor's offset. */
const caretCell = (page: Page) =>
  page.evaluate(() => {
    const selection = getSelection()!;
    const node = selection.anchorNode;
    const element = node instanceof Element ? node : node?.parentElement;
    const cell = element?.closest('td, th');
    return cell ? { tag: cell.localName, text: cell.textContent, collapsed: selection.isCollapsed, offset: selection.anchorOffset } : null;
  });

/** A collapsed caret at the start of the element matching `selector` inside the page. */
const caretAt = (page: Page, selector: string) =>
  page.evaluate((css) => {
    const target = document.querySelector(`.markdown-body ${css}`)!;
    (document.querySelector('.markdown-body') as HTMLElement).focus();
    getSelection()!.setBaseAndExtent(target, 0, target, 0);
  }, selector);

describe('opening the table menu', () => {
  it('opens at the pointer on a cell of a simple table, with its roles, labels and disabled states', async () => {
    await withPreview(around(TABLE), async (page) => {
      await watchContextMenus(page);
      const point = await rightClick(page, 'tbody td');
      await menu(page).waitFor();
      expect(await contextMenus(page)).toEqual([true]);
      const place = (await menu(page).boundingBox())!;
      expect(Math.abs(place.x - point.x)).toBeLessThan(12);
      expect(Math.abs(place.y - point.y)).toBeLessThan(12);
      const items = await menu(page)
        .locator('[role="menuitem"]')
        .evaluateAll((elements) => elements.map((element) => [element.textContent?.trim(), element.getAttribute('aria-disabled')]));
      expect(items).toEqual([
        ['上方插入行', 'false'],
        ['下方插入行', 'false'],
        ['左侧插入列', 'false'],
        ['右侧插入列', 'false'],
        ['删除行', 'false'],
        ['删除列', 'false'],
        ['清除单元格', 'false'],
      ]);
      expect(await menu(page).locator('.n-dropdown-divider').count()).toBe(3);
      // Opened on a header cell, the entries are worked out afresh.
      await rightClick(page, 'th');
      await expect.poll(() => entry(page, '上方插入行').getAttribute('aria-disabled')).toBe('true');
      expect(await contextMenus(page)).toEqual([true, true]);
      expect(await updates(page)).toEqual([]);
    });
  });

  it('leaves the browser’s own menu to a merged cell, a table holding a table, and text outside tables', async () => {
    const merged = '<table><tr><td colspan="2">merged</td></tr><tr><td>m1</td><td>m2</td></tr></table>';
    const nested = '<table><tr><td id="outer"><b>outer</b><table><tr><td>inner</td></tr></table></td></tr></table>';
    await withPreview(`${merged}\n\n${nested}\n\nplain words\n`, async (page) => {
      await watchContextMenus(page);
      for (const selector of ['td[colspan]', 'tr:nth-child(2) td', '#outer > b', 'p']) await rightClick(page, selector);
      expect(await contextMenus(page)).toEqual([false, false, false, false]);
      expect(await menu(page).count()).toBe(0);
    });
  });

  it('opens no menu while preview editing is off', async () => {
    await withPreview(
      around(TABLE),
      async (page) => {
        await watchContextMenus(page);
        await rightClick(page, 'tbody td');
        expect(await contextMenus(page)).toEqual([false]);
        expect(await menu(page).count()).toBe(0);
      },
      { editable: false },
    );
  });
});

describe('the menu’s entries', () => {
  it('puts a row below a header without a body at the top of a new body, and the caret in it', async () => {
    await withPreview(around('| a | b |\n| --- | --- |'), async (page) => {
      await choose(page, 'th:nth-child(2)', '下方插入行');
      expect(await page.locator('.markdown-body tbody tr').count()).toBe(1);
      expect(await caretCell(page)).toEqual({ tag: 'td', text: '', collapsed: true, offset: 0 });
      expect(await page.evaluate(() => getSelection()!.anchorNode === document.querySelector('.markdown-body tbody td:nth-child(2)'))).toBe(true);
      expect(await updates(page)).toEqual([[around('| a | b |\n| --- | --- |\n|   |   |'), false]]);
      await page.keyboard.type('x');
      expect(await content(page)).toBe(around('| a | b |\n| --- | --- |\n|   | x |'));
    });
  });

  it('puts a column left of a body cell: a th in the first row, td below, the caret in the clicked row', async () => {
    await withPreview(around(TABLE), async (page) => {
      await choose(page, 'tbody td:nth-child(2)', '左侧插入列');
      const tags = await page.$$eval('.markdown-body tr', (rows) => rows.map((row) => [...row.children].map((cell) => cell.localName + ':' + cell.textContent)));
      expect(tags).toEqual([
        ['th:a', 'th:', 'th:b'],
        ['td:c', 'td:', 'td:d'],
      ]);
      expect(await caretCell(page)).toEqual({ tag: 'td', text: '', collapsed: true, offset: 0 });
      expect(await page.evaluate(() => getSelection()!.anchorNode === document.querySelector('.markdown-body tbody td:nth-child(2)'))).toBe(true);
      expect(await updates(page)).toEqual([[around('| a |   | b |\n| --- | --- | --- |\n| c |   | d |'), false]]);
    });
  });

  it.each([
    ['上方插入行', 'tbody td', '| a | b |\n| --- | --- |\n|   |   |\n| c | d |'],
    ['右侧插入列', 'th', '| a |   | b |\n| --- | --- | --- |\n| c |   | d |'],
    ['删除行', 'tbody td', '| a | b |\n| --- | --- |'],
    ['删除列', 'tbody td', '| b |\n| --- |\n| d |'],
    ['清除单元格', 'tbody td:nth-child(2)', '| a | b |\n| --- | --- |\n| c |   |'],
  ])('"%s" on %s changes the table alone, in one undo step', async (label, selector, table) => {
    await withPreview(around(TABLE), async (page) => {
      await choose(page, selector, label);
      expect(await updates(page)).toEqual([[around(table), false]]);
      await page.evaluate(() => window.previewHarness.undo());
      expect(await content(page)).toBe(around(TABLE));
    });
  });

  it('takes a choice made with the keyboard, and the page gets no key of it', async () => {
    await withPreview(around(TABLE), async (page) => {
      await rightClick(page, 'tbody td');
      await menu(page).waitFor();
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await expect.poll(() => menu(page).isVisible()).toBe(false);
      expect(await updates(page)).toEqual([[around('| a | b |\n| --- | --- |\n|   |   |\n| c | d |'), false]]);
    });
  });

  it.each([
    ['a table of one row', '| a | b |\n| --- | --- |', 'th', '删除行'],
    ['a table of one column', '| a |\n| --- |\n| c |', 'td', '删除列'],
    ['an empty cell', '| a | b |\n| --- | --- |\n| c |  |', 'td:nth-child(2)', '清除单元格'],
    ['the header row', TABLE, 'th', '上方插入行'],
  ])('in %s "%s" is disabled and cannot be chosen', async (_, table, selector, label) => {
    await withPreview(around(table), async (page) => {
      await rightClick(page, selector);
      expect(await entry(page, label).getAttribute('aria-disabled')).toBe('true');
      await entry(page, label).click({ force: true });
      expect(await updates(page)).toEqual([]);
      expect(await content(page)).toBe(around(table));
    });
  });
});

describe('closing the table menu', () => {
  it.each<[string, (page: Page) => Promise<unknown>]>([
    ['Escape', (page) => page.keyboard.press('Escape')],
    ['a scroll of the page', (page) => page.evaluate(() => document.querySelector('.markdown-body')!.scrollBy(0, 40))],
    ['a resize of the window', (page) => page.setViewportSize({ width: 1000, height: 800 })],
    ['switching preview editing off', (page) => page.evaluate(() => window.previewHarness.setEditable(false))],
    ['a click outside the menu', (page) => page.mouse.click(5, 5)],
    ['a change of the document from elsewhere', (page) => page.evaluate(() => window.previewHarness.setContent('other text\n'))],
    ['a new file path', (page) => page.evaluate(() => window.previewHarness.setFilePath('/notes/other.md'))],
  ])('%s closes it', async (_, cause) => {
    // Tall enough to scroll.
    await withPreview(around(TABLE) + '\nmore\n'.repeat(80), async (page) => {
      await rightClick(page, 'tbody td');
      await menu(page).waitFor();
      await cause(page);
      await expect.poll(() => menu(page).isVisible()).toBe(false);
      const text = await content(page);
      expect(text === 'other text\n' || text.startsWith(around(TABLE))).toBe(true);
      expect(await updates(page)).toEqual([]);
    });
  });

  it('commits nothing on the blur a choice brings, and the chosen action once', async () => {
    await withPreview(around(TABLE), async (page) => {
      // An edit without an input event of its own: a blur would commit it, were it not for the held cell.
      await page.evaluate(() => document.querySelector('.markdown-body p')!.append(' changed'));
      await rightClick(page, 'tbody td');
      await page.evaluate(() => (document.querySelector('.markdown-body') as HTMLElement).blur());
      expect(await updates(page)).toEqual([]);
      await entry(page, '删除行').click();
      const text = around('| a | b |\n| --- | --- |').replace('before the table', 'before the table changed');
      expect(await updates(page)).toEqual([[text, false]]);
    });
  });

  it('does nothing for a choice whose cell has left the page, and closes on the render that would replace it', async () => {
    await withPreview(around(TABLE), async (page) => {
      await rightClick(page, 'tbody td');
      await page.evaluate(() => document.querySelector('.markdown-body table')!.remove());
      await entry(page, '删除行').click();
      await expect.poll(() => menu(page).isVisible()).toBe(false);
      expect(await updates(page)).toEqual([]);
    });
    await withPreview(around(TABLE), async (page) => {
      await rightClick(page, 'tbody td');
      const renders = await page.evaluate(() => window.previewHarness.renders());
      await page.evaluate((text) => window.previewHarness.setContent(text), around('| a | b |\n| --- | --- |\n| new | row |'));
      await expect.poll(() => page.evaluate(() => window.previewHarness.renders())).toBeGreaterThan(renders);
      await expect.poll(() => menu(page).isVisible()).toBe(false);
      expect(await updates(page)).toEqual([]);
      expect(await page.locator('.markdown-body tbody td').first().textContent()).toBe('new');
    });
  });

  it('closes and opens again at another right-click', async () => {
    await withPreview(around(TABLE), async (page) => {
      await rightClick(page, 'tbody td');
      const first = (await menu(page).boundingBox())!;
      const point = await rightClick(page, 'th:nth-child(2)');
      await expect.poll(async () => Math.abs((await menu(page).boundingBox())!.y - point.y) < 12).toBe(true);
      expect((await menu(page).boundingBox())!.y).not.toBe(first.y);
      await entry(page, '删除列').click();
      expect(await updates(page)).toEqual([[around('| a |\n| --- |\n| c |'), false]]);
    });
  });
});

describe('Tab between cells', () => {
  it('moves cell by cell, appends a row after the last cell, and stays in the first cell backwards', async () => {
    await withPreview(around(TABLE), async (page) => {
      await caretAt(page, 'th');
      const visited: (string | null | undefined)[] = [];
      for (let step = 0; step < 3; step += 1) {
        await page.keyboard.press('Tab');
        visited.push((await caretCell(page))?.text);
      }
      expect(visited).toEqual(['b', 'c', 'd']);
      expect(await updates(page)).toEqual([]);
      await page.keyboard.press('Tab');
      expect(await caretCell(page)).toEqual({ tag: 'td', text: '', collapsed: true, offset: 0 });
      expect(await page.evaluate(() => getSelection()!.anchorNode === document.querySelector('.markdown-body tbody tr:last-child td'))).toBe(true);
      expect(await updates(page)).toEqual([[around(`${TABLE}\n|   |   |`), false]]);
      await caretAt(page, 'th');
      await page.keyboard.press('Shift+Tab');
      expect(await caretCell(page)).toMatchObject({ tag: 'th', text: 'a' });
      expect(await page.evaluate(() => document.activeElement?.classList.contains('markdown-body'))).toBe(true);
    });
  });

  it('does nothing in a table with a merged cell, and moves the focus outside tables', async () => {
    const merged = '<table><tr><td colspan="2">merged</td></tr><tr><td id="m1">m1</td><td>m2</td></tr></table>';
    await withPreview(`${merged}\n\nplain words\n`, async (page) => {
      await caretAt(page, '#m1');
      await page.keyboard.press('Tab');
      expect(await caretCell(page)).toMatchObject({ text: 'm1' });
      expect(await page.evaluate(() => document.activeElement?.classList.contains('markdown-body'))).toBe(true);
      await caretAt(page, 'p');
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => document.activeElement?.classList.contains('markdown-body'))).toBe(false);
      expect(await updates(page)).toEqual([]);
    });
  });
});

describe('grid paste', () => {
  /** Puts `text` on the clipboard and pastes it with the keyboard at the start of `selector`. */
  async function paste(page: Page, selector: string, text: string): Promise<void> {
    await page.evaluate((value) => navigator.clipboard.writeText(value), text);
    await caretAt(page, selector);
    await page.keyboard.press('Control+v');
  }

  it('fills the table from the cell on, growing it, as one step', async () => {
    await withPreview(around('| x | y |\n| --- | --- |'), async (page) => {
      await paste(page, 'th:nth-child(2)', 'a\tb\nc\td');
      expect(await updates(page)).toEqual([[around('| x | a | b |\n| --- | --- | --- |\n|   | c | d |'), false]]);
    });
  });

  it('pastes text without a TAB as text, merged into the typing step', async () => {
    await withPreview(around(TABLE), async (page) => {
      await paste(page, 'tbody td', 'plain ');
      await expect.poll(() => updates(page)).toEqual([[around('| a | b |\n| --- | --- |\n| plain c | d |'), true]]);
    });
  });

  it.each([
    ['last', '<table><tr><td id="r1">r1</td></tr><tr></tr></table>'],
    ['first', '<table><tr></tr><tr><td id="r1">r1</td></tr></table>'],
  ])('leaves the page responsive on a raw table whose %s row has no cell', async (which, raw) => {
    await withPreview(`${raw}\n\nafter\n`, async (page) => {
      await paste(page, '#r1', 'a\tb\nc\td');
      // The table helper refused before changing anything (growing through a row without cells
      // would never end); the browser pasted the text its own way.
      const rows = await page.evaluate(
        (empty) => [document.querySelectorAll('.markdown-body tr').length, document.querySelector(`.markdown-body tr:${empty}-child`)!.children.length],
        which,
      );
      expect(rows).toEqual([2, 0]);
    });
  });
});

describe('the cell holding the caret', () => {
  /** The outline drawn over the page and the box of the cell matching `selector`, both in viewport pixels. */
  const outlineOver = (page: Page, selector: string) =>
    page.evaluate((css) => {
      const outline = document.querySelector('.caret-cell-outline');
      if (!outline) return null;
      const style = getComputedStyle(outline);
      const probe = document.createElement('span');
      probe.style.color = 'var(--accent)';
      document.body.append(probe);
      const accent = getComputedStyle(probe).color;
      probe.remove();
      const box = (element: Element) => {
        const { left, top, width, height } = element.getBoundingClientRect();
        return [left, top, width, height].map(Math.round);
      };
      return {
        outline: `${style.outlineWidth} ${style.outlineStyle}`,
        accent: style.outlineColor === accent,
        over: JSON.stringify(box(outline)) === JSON.stringify(box(document.querySelector(`.markdown-body ${css}`)!)),
      };
    }, selector);

  it('has a 1 px outline in the accent colour that follows the caret and leaves the Markdown alone', async () => {
    await withPreview(around(TABLE), async (page) => {
      await page.locator('.markdown-body tbody td').first().click();
      const outlined = { outline: '1px solid', accent: true, over: true };
      await expect.poll(() => outlineOver(page, 'tbody td')).toEqual(outlined);
      await page.keyboard.press('Tab');
      await expect.poll(() => outlineOver(page, 'tbody td:nth-child(2)')).toEqual(outlined);
      await page.locator('.markdown-body p').first().click();
      await expect.poll(() => outlineOver(page, 'p')).toBeNull();
      await page.locator('.markdown-body th').first().click();
      await expect.poll(() => outlineOver(page, 'th')).toEqual(outlined);
      await page.evaluate(() => (document.querySelector('.markdown-body') as HTMLElement).blur());
      await expect.poll(() => outlineOver(page, 'th')).toBeNull();
      expect(await updates(page)).toEqual([]);
    });
  });

  it('goes when preview editing is switched off', async () => {
    await withPreview(around(TABLE), async (page) => {
      await page.locator('.markdown-body tbody td').first().click();
      await expect.poll(() => outlineOver(page, 'tbody td')).not.toBeNull();
      await page.evaluate(() => window.previewHarness.setEditable(false));
      await expect.poll(() => page.locator('.caret-cell-outline').count()).toBe(0);
    });
  });
});
