// Typing into the source editor of the real program, and undo and redo through its toolbar and keys.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchQuillbay, makeHome, waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By, Key } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

const TYPED = 'Hello 世界，你好';
const WINDOWS_TEXT = 'one\r\ntwo\r\nthree\r\n';

let app;
let home;
let windowsFile;

before(async () => {
  // A file written on Windows, given on the command line: it opens as the active tab.
  home = makeHome();
  windowsFile = join(home.work, 'windows.md');
  writeFileSync(windowsFile, WINDOWS_TEXT);
  app = await launchQuillbay({ dirs: home, files: [windowsFile] });
  const shown = await waitFor(
    () => app.driver.executeScript(`return document.querySelector('.editor-pane textarea') !== null
      || document.querySelector('.error-state')?.innerText || false`),
    { what: 'the source editor', timeoutMs: 20000 },
  );
  assert.equal(shown, true, `the start failed: ${shown}`);
});

after(async () => {
  await app?.close();
  rmSync(home.root, { recursive: true, force: true });
});

const textarea = () => app.driver.findElement(By.css('.editor-pane textarea'));
const value = () => app.driver.executeScript("return document.querySelector('.editor-pane textarea').value");
const caret = () =>
  app.driver.executeScript(`const area = document.querySelector('.editor-pane textarea');
    return [area.selectionStart, area.selectionEnd]`);
const toolbarButton = (label) => app.driver.findElement(By.css(`.editor-toolbar button[aria-label="${label}"]`));
const untilValue = (expected, what) => waitFor(async () => (await value()) === expected, { what });

/** Replaces the whole document by typing `text` over it, one burst of keys. */
async function typeOver(text) {
  const area = await textarea();
  await area.click();
  await area.sendKeys(Key.chord(Key.CONTROL, 'a'));
  await area.sendKeys(text);
  await untilValue(text, 'the typed text');
}

test('a document with CR LF line breaks keeps the caret and the toolbar where the user works', async () => {
  const store = `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('editor')`;
  await untilValue('one\ntwo\nthree\n', 'the CR LF document');
  const area = await textarea();
  await area.click();
  await app.driver.executeScript("document.querySelector('.editor-pane textarea').setSelectionRange(5, 5)");
  // a new font size renders the editor again and measures it anew; the caret stays
  await app.driver.executeScript(`return ${store}.setFontSize(16)`);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(await caret(), [5, 5]);

  await toolbarButton('加粗 Ctrl+B').click();
  await untilValue('one\nt**粗体文本**wo\nthree\n', 'bold at the caret');
  assert.deepEqual(await caret(), [7, 11]);
  await area.sendKeys('中X');
  await untilValue('one\nt**中X**wo\nthree\n', 'the typed text');
  assert.deepEqual(await caret(), [9, 9]);
  // the edited text goes back to the file with LF line breaks
  await waitFor(() => readFileSync(windowsFile, 'utf8') === 'one\nt**中X**wo\nthree\n', { what: 'the autosave' });
  await app.driver.executeScript(`return ${store}.setFontSize(15)`);
});

test('typed text, Chinese included, reaches the store as one undo step that the toolbar undoes and redoes', async () => {
  // the pointer leaves the toolbar first, so that no tooltip covers the tab bar
  await app.driver.actions().move({ origin: await textarea() }).perform();
  await waitFor(
    () => app.driver.findElement(By.css('.tab-new')).click().then(() => true, () => false),
    { what: 'the new-document button to take a click' },
  );
  await untilValue('', 'a new document');
  await typeOver(TYPED);
  // the store has it: the status bar counts the characters of the store's text
  const count = await app.driver.findElement(By.css('.statusbar > span:nth-child(2)')).getText();
  assert.match(count, /^1[01] 字$/);
  assert.equal(await toolbarButton('重做 Ctrl/Cmd+Shift+Z').isEnabled(), false);

  await toolbarButton('撤销 Ctrl/Cmd+Z').click();
  await untilValue('', 'undo from the toolbar');
  assert.equal(await toolbarButton('重做 Ctrl/Cmd+Shift+Z').isEnabled(), true);
  await toolbarButton('重做 Ctrl/Cmd+Shift+Z').click();
  await untilValue(TYPED, 'redo from the toolbar');
  assert.equal(await toolbarButton('重做 Ctrl/Cmd+Shift+Z').isEnabled(), false);
  assert.equal(await app.driver.executeScript('return document.activeElement?.tagName'), 'TEXTAREA');
});

// WebKitGTK binds no undo key in a text area, so these keys reach the store only through the
// workbench's keyboard shortcuts.
test('Ctrl+Z undoes and Ctrl+Y redoes in the source editor', { todo: 'needs the workbench keyboard shortcuts' }, async () => {
  const before = await value();
  await typeOver('keys');
  const area = await textarea();
  await area.sendKeys(Key.chord(Key.CONTROL, 'z'));
  await untilValue(before, 'undo with Ctrl+Z');
  await area.sendKeys(Key.chord(Key.CONTROL, 'y'));
  await untilValue('keys', 'redo with Ctrl+Y');
});
