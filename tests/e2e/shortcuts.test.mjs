// The workbench's keyboard shortcuts in the real program: WebKitGTK binds none of these keys itself,
// so each reaches the page's one keydown handler. Dialogs answer from the test build's script.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { clickAtRest, launchQuillbay, makeHome, waitFor } from './harness.mjs';
import { SOURCE_INPUT } from './sourceEditor.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By, Key } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

let app;
let script;
let work;

before(async () => {
  const dirs = makeHome();
  work = dirs.work;
  writeFileSync(join(work, 'notes.md'), '# Notes\n');
  script = join(dirs.root, 'dialog-answers.jsonl');
  writeFileSync(script, '');
  app = await launchQuillbay({ dirs, files: [join(work, 'notes.md')], extraArgs: [`--dialog-script=${script}`] });
  // The start-up ends by closing its untitled tab, once the file of the command line is open, and
  // then installs the shortcuts: a key before that reaches no handler, and a click before it goes
  // into an editor that the closing replaces.
  await waitFor(
    () =>
      app.driver.executeScript(`return document.querySelector('${SOURCE_INPUT}') !== null
        && [...document.querySelectorAll('.document-tab .tab-main span')].map((label) => label.textContent).join() === 'notes.md'`),
    { what: 'the start-up to end with the file of the command line alone in its tab', timeoutMs: 20000 },
  );
});

after(async () => {
  await app?.close();
  if (app) rmSync(app.dirs.root, { recursive: true, force: true });
});

const answerDialogs = (...answers) => appendFileSync(script, answers.map((answer) => `${JSON.stringify(answer)}\n`).join(''));
const inPage = (source, ...args) => app.driver.executeScript(source, ...args);
const tabCount = () => inPage("return document.querySelectorAll('.document-tab').length");

/** Sends a key chord to the source editor, where the focus is while the user writes. */
async function press(...keys) {
  const editorInput = await app.driver.findElement(By.css(SOURCE_INPUT));
  await editorInput.sendKeys(Key.chord(Key.CONTROL, ...keys));
}

test('Ctrl+F opens the find bar with its query field focused', async () => {
  await (await app.driver.findElement(By.css(SOURCE_INPUT))).click();
  await press('f');
  await waitFor(() => inPage("return document.activeElement?.matches('.find-bar input[aria-label=\"查找内容\"]') === true"), {
    what: 'the focused query field',
  });
  await (await app.driver.switchTo().activeElement()).sendKeys(Key.ESCAPE);
  await waitFor(() => inPage("return document.querySelector('.find-bar') === null"), { what: 'the find bar to close' });
});

test('Ctrl+O shows the chooser "打开", and Ctrl+N adds a tab', async () => {
  await press('o');
  await waitFor(() => inPage("return [...document.querySelectorAll('.n-dialog__title')].some((t) => t.textContent.includes('打开'))"), {
    what: 'the open chooser',
  });
  await (await app.driver.switchTo().activeElement()).sendKeys(Key.ESCAPE);
  // The chooser's mask fades out after it closes and takes clicks meanwhile.
  await waitFor(() => inPage("return document.querySelector('.n-modal-mask, .n-dialog') === null"), { what: 'the chooser gone' });
  const tabs = await tabCount();
  await press('n');
  await waitFor(async () => (await tabCount()) === tabs + 1, { what: 'a new tab' });
});

test('Ctrl+S on an untitled tab and Ctrl+Shift+S on a file-backed one ask where to save, and write there', async () => {
  const untitled = join(work, 'fresh.md');
  answerDialogs({ path: untitled });
  await clickAtRest(app.driver, SOURCE_INPUT);
  await app.driver.findElement(By.css(SOURCE_INPUT)).sendKeys('fresh text');
  await press('s');
  await waitFor(() => existsSync(untitled) && readFileSync(untitled, 'utf8') === 'fresh text', { what: 'the untitled tab saved' });

  const copy = join(work, 'copy.md');
  answerDialogs({ path: copy });
  await press(Key.SHIFT, 's');
  await waitFor(() => existsSync(copy) && readFileSync(copy, 'utf8') === 'fresh text', { what: 'the tab saved as' });
});
