// Typing into the source editor of the real program, undo and redo through its toolbar and keys, and
// the members the workbench calls to show a line.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchQuillbay, makeHome, waitFor } from './harness.mjs';
import { callPane, SOURCE_INPUT, sourceText } from './sourceEditor.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By, Key } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

const TYPED = 'Hello 世界，你好';
const WINDOWS_TEXT = 'one\r\ntwo\r\nthree\r\n';
const NOTES_TEXT = '# Notes\n\nfirst line\n';

let app;
let home;
let windowsFile;
let notesFile;

before(async () => {
  // Two files given on the command line: one written on Windows (CR LF), one with LF line breaks.
  home = makeHome();
  notesFile = join(home.work, 'notes.md');
  windowsFile = join(home.work, 'windows.md');
  writeFileSync(notesFile, NOTES_TEXT);
  writeFileSync(windowsFile, WINDOWS_TEXT);
  app = await launchQuillbay({ dirs: home, files: [notesFile, windowsFile] });
  const shown = await waitFor(
    () => app.driver.executeScript(`return document.querySelector('${SOURCE_INPUT}') !== null
      || document.querySelector('.error-state')?.innerText || false`),
    { what: 'the source editor', timeoutMs: 20000 },
  );
  assert.equal(shown, true, `the start failed: ${shown}`);
});

after(async () => {
  await app?.close();
  rmSync(home.root, { recursive: true, force: true });
});

const store = `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('editor')`;
const input = () => app.driver.findElement(By.css(SOURCE_INPUT));
const caret = async () => {
  const { start, end } = await callPane(app.driver, 'getView');
  return [start, end];
};
const toolbarButton = (label) => app.driver.findElement(By.css(`.editor-toolbar button[aria-label="${label}"]`));
const untilText = (expected, what) => waitFor(async () => (await sourceText(app.driver)) === expected, { what });
const untilDisk = (path, expected, what) => waitFor(() => readFileSync(path, 'utf8') === expected, { what });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function activateTab(name) {
  // the files open one after the other, and the tab bar renders anew meanwhile
  await waitFor(
    async () => {
      const tab = await app.driver.executeScript(
        "return [...document.querySelectorAll('.document-tab .tab-main')].find((b) => b.querySelector('span').textContent === arguments[0]) ?? null",
        name,
      );
      return tab !== null && tab.click().then(() => true, () => false);
    },
    { what: `the tab ${name} to take a click` },
  );
  await waitFor(
    () => app.driver.executeScript("return document.querySelector('.document-tab.active .tab-main span')?.textContent === arguments[0]", name),
    { what: `the tab ${name}` },
  );
}

/** Replaces the whole document by typing `text` over it, one burst of keys. */
async function typeOver(text) {
  const area = await input();
  await area.click();
  await area.sendKeys(Key.chord(Key.CONTROL, 'a'));
  await area.sendKeys(text);
  await untilText(text, 'the typed text');
}

test('a document with CR LF line breaks keeps them on disk, and the caret and the toolbar stay where the user works', async () => {
  await activateTab('windows.md');
  await untilText('one\ntwo\nthree\n', 'the CR LF document');
  await (await input()).click();
  // after the "t" of "two": a CR LF counts two
  await callPane(app.driver, 'selectRange', 6, 6);
  // a new font size renders the editor again; the caret stays
  await app.driver.executeScript(`return ${store}.setFontSize(16)`);
  await sleep(300);
  assert.deepEqual(await caret(), [6, 6]);

  await toolbarButton('加粗 Ctrl+B').click();
  await untilText('one\nt**粗体文本**wo\nthree\n', 'bold at the caret');
  assert.deepEqual(await caret(), [8, 12]);
  await (await input()).sendKeys('中X', Key.ENTER);
  await untilText('one\nt**中X\n**wo\nthree\n', 'the typed text');
  assert.deepEqual(await caret(), [12, 12]);
  // the file keeps its CR LF line breaks, the one typed with Enter too
  await untilDisk(windowsFile, 'one\r\nt**中X\r\n**wo\r\nthree\r\n', 'the autosave with CR LF');
  await app.driver.executeScript(`return ${store}.setFontSize(15)`);
});

test('Latin and Chinese typed into a file opened from the command line reach the disk exactly', async () => {
  await activateTab('notes.md');
  await untilText(NOTES_TEXT, 'the notes');
  const area = await input();
  await area.click();
  await area.sendKeys(Key.chord(Key.CONTROL, Key.END));
  await area.sendKeys(TYPED);
  await untilText(`${NOTES_TEXT}${TYPED}`, 'the typed text');
  await untilDisk(notesFile, `${NOTES_TEXT}${TYPED}`, 'the autosave');
});

test('typed text, Chinese included, reaches the store as one undo step that the toolbar undoes and redoes', async () => {
  // the pointer leaves the toolbar first, so that no tooltip covers the tab bar
  await app.driver.actions().move({ origin: await input() }).perform();
  await waitFor(
    () => app.driver.findElement(By.css('.tab-new')).click().then(() => true, () => false),
    { what: 'the new-document button to take a click' },
  );
  await untilText('', 'a new document');
  await typeOver(TYPED);
  // the store has it: the status bar counts the characters of the store's text
  const count = await app.driver.findElement(By.css('.statusbar > span:nth-child(2)')).getText();
  assert.match(count, /^1[01] 字$/);
  assert.equal(await toolbarButton('重做 Ctrl/Cmd+Shift+Z').isEnabled(), false);

  await toolbarButton('撤销 Ctrl/Cmd+Z').click();
  await untilText('', 'undo from the toolbar');
  assert.equal(await toolbarButton('重做 Ctrl/Cmd+Shift+Z').isEnabled(), true);
  await toolbarButton('重做 Ctrl/Cmd+Shift+Z').click();
  await untilText(TYPED, 'redo from the toolbar');
  assert.equal(await toolbarButton('重做 Ctrl/Cmd+Shift+Z').isEnabled(), false);
  assert.equal(await app.driver.executeScript("return document.activeElement?.classList.contains('cm-content')"), true);
});

test('scrollToLine and selectRange show the line asked for, far down a long document', async () => {
  const lines = Array.from({ length: 3000 }, (_, index) => `line ${index + 1}`);
  await app.driver.executeScript(`${store}.updateContent(arguments[0])`, lines.join('\n'));
  await waitFor(() => app.driver.executeScript(`return ${store}.content.length === arguments[0]`, lines.join('\n').length), {
    what: 'the long document',
  });
  // The line whose row is just under the editor's top padding.
  const topLine = () =>
    app.driver.executeScript(`const box = document.querySelector('.editor-pane .cm-scroller').getBoundingClientRect();
      const content = document.querySelector('.editor-pane .cm-content').getBoundingClientRect();
      return document.elementFromPoint(content.left + 30, box.top + 18 + 4)?.closest('.cm-line')?.textContent ?? null;`);
  await callPane(app.driver, 'scrollToLine', 2000);
  await waitFor(async () => (await topLine()) === 'line 2001', { what: 'line 2001 at the top' });

  const start = lines.slice(0, 1200).join('\n').length + 1;
  await callPane(app.driver, 'selectRange', start, start + 9);
  await waitFor(() => app.driver.executeScript('return getSelection().toString()').then((text) => text === 'line 1201'), {
    what: 'line 1201 selected',
  });
  await waitFor(
    () => app.driver.executeScript(`const box = document.querySelector('.editor-pane .cm-scroller').getBoundingClientRect();
      const top = getSelection().getRangeAt(0).getBoundingClientRect().top;
      return top >= box.top && top < box.bottom;`),
    { what: 'the selected line in view' },
  );
  assert.deepEqual(await caret(), [start, start + 9]);
});

// WebKitGTK binds no undo key in editable content, so these keys reach the store only through the
// workbench's keyboard shortcuts.
test('Ctrl+Z undoes and Ctrl+Y redoes in the source editor', async () => {
  // A short document of its own: the editor shows, and the suite reads, only the lines in view.
  await typeOver('short');
  const before = 'short';
  await sleep(700); // past the typing merge window: the next text is a step of its own
  await typeOver('keys');
  const area = await input();
  await area.sendKeys(Key.chord(Key.CONTROL, 'z'));
  await untilText(before, 'undo with Ctrl+Z');
  await area.sendKeys(Key.chord(Key.CONTROL, 'y'));
  await untilText('keys', 'redo with Ctrl+Y');
});
