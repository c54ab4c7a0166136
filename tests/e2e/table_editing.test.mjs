// Table editing in the live preview of the real program (WebKitGTK): a right-click on a body cell
// opens the table menu, its row insertion, typing and Tab past the last cell reach the file as a
// grown pipe table, and so does a grid pasted from the clipboard; every other block of the file
// stays byte for byte as it was.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchEditablePreview } from './editablePreview.mjs';
import { clickAtRest, waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By, Key } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

// Blocks whose conversion back from HTML would differ from their source (an asterisk list marker,
// a starred emphasis, a hard line break): they stay only if the table's edit leaves them alone.
const HEAD = '# Plan\n\nintro *starred* words  \nsecond line\n\n';
const TAIL = '\n\n* item one\n* item two\n\nclosing words\n';
const TABLE = '| a | b |\n| --- | --- |\n| c | d |';

let app;
let file;
let close;

before(async () => {
  ({ app, file, close } = await launchEditablePreview({
    name: 'plan.md',
    text: HEAD + TABLE + TAIL,
    shown: `document.querySelector('.preview-pane .markdown-body td')?.textContent === 'c'`,
    what: 'the rendered table',
  }));
});

after(async () => {
  await close?.();
});

const onDisk = () => readFileSync(file, 'utf8');

/** The text and row of the cell holding the caret: [text, row index, cell index]. */
const caretCell = () =>
  app.driver.executeScript(`const node = getSelection().anchorNode;
    const cell = (node instanceof Element ? node : node?.parentElement)?.closest('td, th');
    if (!cell) return null;
    const row = cell.closest('tr');
    return [cell.textContent, [...row.closest('table').rows].indexOf(row), [...row.cells].indexOf(cell)];`);

test('a row from the table menu, typed cells and Tab past the last cell reach the file as a pipe table', async () => {
  const cellWithText = (tag, text) => app.driver.findElement(By.xpath(`//article[contains(@class,'markdown-body')]//${tag}[text()='${text}']`));
  // The menu that shows, not one fading out after a close.
  const MENU = '[role="menu"][aria-label="表格编辑"]:not(.popover-transition-leave-active)';
  const rowBefore = () =>
    app.driver.executeScript(`return [...document.querySelectorAll('${MENU} [role="menuitem"]')]
      .find((item) => item.textContent.trim() === '上方插入行')?.getAttribute('aria-disabled') ?? null`);
  const menuShown = () => app.driver.executeScript(`return !!document.querySelector('${MENU}')`);
  // Opened on a body cell, then again on the header above it (the menu lies below the pointer):
  // the press that opens the second menu must not close it on its release, and the entries follow
  // the new cell. Escape closes it.
  await app.driver.actions().contextClick(await cellWithText('td', 'd')).perform();
  await waitFor(async () => (await rowBefore()) === 'false', { what: 'the table menu of the body cell' });
  await app.driver.actions().contextClick(await cellWithText('th', 'a')).perform();
  await waitFor(async () => (await rowBefore()) === 'true', { what: 'the table menu of the header cell' });
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  // Gone, not only fading: a fading menu still lies over the cells below the header.
  await waitFor(() => app.driver.executeScript(`return !document.querySelector('[role="menu"]')`), { what: 'the menu closed by Escape' });
  await app.driver.actions().contextClick(await cellWithText('td', 'c')).perform();
  await waitFor(menuShown, { what: 'the table menu' });
  await clickAtRest(app.driver, '[role="menu"][aria-label="表格编辑"] [role="menuitem"]', '下方插入行');
  await waitFor(async () => JSON.stringify(await caretCell()) === JSON.stringify(['', 2, 0]), {
    what: 'the caret in the new row’s first cell',
  });
  // The outline drawn over the cell holding the caret.
  await waitFor(
    () =>
      app.driver.executeScript(`const outline = document.querySelector('.caret-cell-outline')?.getBoundingClientRect();
        const cell = document.querySelector('.markdown-body tbody tr:last-child td').getBoundingClientRect();
        return !!outline && [outline.left - cell.left, outline.top - cell.top, outline.width - cell.width, outline.height - cell.height]
          .every((difference) => Math.abs(difference) < 1)`),
    { what: 'the outline over the new cell' },
  );
  const withTable = (table) => `${HEAD}${table}${TAIL}`;
  const inserted = withTable('| a | b |\n| --- | --- |\n| c | d |\n|   |   |');
  await waitFor(() => onDisk() === inserted, { what: 'the inserted row on disk', timeoutMs: 15000 }).catch(() =>
    assert.equal(onDisk(), inserted),
  );

  await app.driver.actions().sendKeys('new', Key.TAB, 'x', Key.TAB).perform();
  await waitFor(async () => JSON.stringify(await caretCell()) === JSON.stringify(['', 3, 0]), {
    what: 'the caret in the row that Tab appended',
  });
  await app.driver.actions().sendKeys('y').perform();
  const expected = withTable('| a | b |\n| --- | --- |\n| c | d |\n| new | x |\n| y |   |');
  await waitFor(() => onDisk() === expected, { what: 'the grown table on disk', timeoutMs: 15000 }).catch(() =>
    assert.equal(onDisk(), expected),
  );
});

test('tab-separated text pasted with the keyboard into a cell fills the table as a grid', async () => {
  writeFileSync(file, HEAD + TABLE + TAIL);
  await waitFor(() => app.driver.executeScript(`return document.querySelectorAll('.markdown-body tr').length === 2`), {
    what: 'the reloaded two-row table',
    timeoutMs: 15000,
  });
  // The real clipboard: copied from a text area of the page with the keyboard, as a user copies.
  await app.driver.executeScript(`const area = document.createElement('textarea');
    area.id = 'grid-source';
    area.value = 'p\\tq\\nr\\ts';
    document.body.append(area);
    area.focus();
    area.select();`);
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys('c').keyUp(Key.CONTROL).perform();
  await app.driver.executeScript(`document.getElementById('grid-source').remove();
    const cell = [...document.querySelectorAll('.markdown-body td')].find((td) => td.textContent === 'd');
    document.querySelector('.markdown-body').focus();
    getSelection().setBaseAndExtent(cell.firstChild, 0, cell.firstChild, 0);`);
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys('v').keyUp(Key.CONTROL).perform();
  const expected = `${HEAD}| a | b |   |\n| --- | --- | --- |\n| c | p | q |\n|   | r | s |${TAIL}`;
  await waitFor(() => onDisk() === expected, { what: 'the pasted grid on disk', timeoutMs: 15000 }).catch(() =>
    assert.equal(onDisk(), expected),
  );
});
