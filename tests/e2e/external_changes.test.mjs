// Another program changes the file of an open document in the real program: a clean tab takes the
// new text over, an unsaved one brings up the external-change dialog, and each of its three choices
// leaves the right text in the tab and on disk. Dialogs answer from the test build's dialog script.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { conflictButton, conflictDialog } from './conflictDialog.mjs';
import { launchQuillbay, makeHome, waitFor } from './harness.mjs';
import { SOURCE_INPUT, sourceText } from './sourceEditor.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By, Key } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

let app;
let doc;

const editorText = () => sourceText(app.driver);

const activeTab = () =>
  app.driver.executeScript(`const tab = document.querySelector('.document-tab.active');
    return tab && { name: tab.querySelector('.tab-main span').textContent, unsaved: tab.querySelector('.tab-dirty') !== null };`);

const messagesShown = () => app.driver.executeScript("return [...document.querySelectorAll('.n-message')].map((m) => m.innerText)");

// Types at the end of the active tab's text, as the user does.
async function typeAtEnd(text) {
  const area = await app.driver.findElement(By.css(SOURCE_INPUT));
  await area.click();
  await area.sendKeys(Key.chord(Key.CONTROL, Key.END));
  await area.sendKeys(text);
}

// Another program rewrites the file and the user then types into its tab. Once the keys are in,
// a conflict is certain (the autosave's check or the poller finds it); only a poll that reloads
// the clean tab between the rewrite and the keys avoids it, and then the next attempt is made.
async function bringConflict(label) {
  for (let attempt = 1; attempt <= 5; attempt++) {
    const theirs = `${label}: theirs, attempt ${attempt}\n`;
    writeFileSync(doc, theirs);
    await typeAtEnd(`${label}: mine`);
    const outcome = await waitFor(
      async () => {
        if (await conflictDialog(app.driver)) return 'conflict';
        const tab = await activeTab();
        return !tab.unsaved && readFileSync(doc, 'utf8') === (await editorText()) && 'reloaded first';
      },
      { what: 'the external-change dialog', timeoutMs: 15000 },
    );
    if (outcome === 'conflict') return { theirs, mine: await editorText() };
  }
  throw new Error('every attempt was reloaded before the keys arrived');
}

const dialogGone = () => waitFor(async () => (await conflictDialog(app.driver)) === null, { what: 'the dialog to close' });

describe('another program rewrites an open file', () => {
  let script;

  before(async () => {
    const dirs = makeHome();
    doc = join(dirs.work, 'notes.md');
    writeFileSync(doc, '# Notes\n');
    script = join(dirs.root, 'dialog-answers.jsonl');
    writeFileSync(script, '');
    app = await launchQuillbay({ dirs, files: [doc], extraArgs: [`--dialog-script=${script}`] });
    await waitFor(async () => (await activeTab())?.name === 'notes.md', { what: 'notes.md to open', timeoutMs: 20000 });
  });

  after(async () => {
    await app?.close();
    if (app) rmSync(app.dirs.root, { recursive: true, force: true });
  });

  test('a clean tab shows the new text, with a message that names the file', async () => {
    writeFileSync(doc, '# Notes\nwritten by another program\n');
    await waitFor(async () => (await editorText()) === '# Notes\nwritten by another program\n', { what: 'the reload' });
    assert.equal((await activeTab()).unsaved, false);
    await waitFor(async () => (await messagesShown()).some((text) => text.includes('已重新加载外部修改：notes.md')), {
      what: 'the reload message',
    });
    assert.equal(readFileSync(doc, 'utf8'), '# Notes\nwritten by another program\n');
  });

  test('an unsaved tab brings up the dialog, which compares the two texts; "重新加载" takes the file\'s text into the tab', async () => {
    const { theirs, mine } = await bringConflict('reload');
    const text = await conflictDialog(app.driver);
    assert.match(text, /检测到磁盘文件已被其他程序修改：/);
    assert.ok(text.includes(doc), `the dialog names the file: ${text}`);

    await (await conflictButton(app.driver, '对比内容')).click();
    const compared = await waitFor(async () => {
      const texts = await app.driver.executeScript("return [...document.querySelectorAll('.conflict-comparison pre')].map((pre) => pre.textContent)");
      return texts.length === 2 && texts;
    }, { what: 'the comparison' });
    assert.deepEqual(compared, [mine, theirs]);

    await (await conflictButton(app.driver, '重新加载')).click();
    await dialogGone();
    assert.equal(await editorText(), theirs);
    assert.equal((await activeTab()).unsaved, false);
    assert.equal(readFileSync(doc, 'utf8'), theirs);
  });

  test('"保留当前内容" keeps the edited text in the tab and writes it over the file', async () => {
    const { mine } = await bringConflict('keep');
    await (await conflictButton(app.driver, '保留当前内容')).click();
    await dialogGone();
    await waitFor(() => readFileSync(doc, 'utf8') === mine, { what: 'the edited text on disk' });
    assert.equal(await editorText(), mine);
    await waitFor(async () => !(await activeTab()).unsaved, { what: 'the tab to be saved' });
  });

  test('"两份都保留" writes the edited text to a local copy that the tab then edits; the file keeps the other text', async () => {
    const { theirs, mine } = await bringConflict('both');
    const copy = join(dirname(doc), 'notes-copy.md');
    appendFileSync(script, `${JSON.stringify({ path: copy })}\n`);
    await (await conflictButton(app.driver, '两份都保留')).click();
    await dialogGone();
    await waitFor(() => {
      try {
        return readFileSync(copy, 'utf8') === mine;
      } catch {
        return false;
      }
    }, { what: 'the local copy' });
    assert.equal(readFileSync(doc, 'utf8'), theirs);
    assert.deepEqual(await activeTab(), { name: 'notes-copy.md', unsaved: false });
    assert.equal(await editorText(), mine);

    await typeAtEnd('!');
    await waitFor(() => readFileSync(copy, 'utf8') === `${mine}!`, { what: 'the copy to be autosaved' });
    assert.equal(readFileSync(doc, 'utf8'), theirs);
  });
});
