// The poller looks at a file's stamp before its text. Another program that rewrites an open file in
// place with as many bytes, within the same second, leaves its size and its time in whole seconds
// as they were: the real program still notices, reloading a clean tab and bringing up the
// external-change dialog for an unsaved one.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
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
const tabUnsaved = () => app.driver.executeScript("return document.querySelector('.document-tab.active .tab-dirty') !== null");

const status = () => statSync(doc, { bigint: true });
const wholeSecond = (stats) => stats.mtimeNs / 1_000_000_000n;

// Writes `text` over the file in place (same inode) until one write lands within the second of the
// file's current modification time, and answers the status before that write.
function rewriteWithinTheSecond(text) {
  for (;;) {
    const before = status();
    assert.equal(Buffer.byteLength(text), Number(before.size), 'a rewrite with as many bytes');
    writeFileSync(doc, text);
    const now = status();
    if (wholeSecond(now) === wholeSecond(before)) {
      assert.equal(now.ino, before.ino, 'rewritten in place');
      return before;
    }
  }
}

describe('a same-size rewrite within the second', () => {
  before(async () => {
    const dirs = makeHome();
    doc = join(dirs.work, 'notes.md');
    writeFileSync(doc, 'version 0\n');
    app = await launchQuillbay({ dirs, files: [doc] });
    await waitFor(async () => (await editorText()) === 'version 0\n', { what: 'notes.md to open', timeoutMs: 20000 });
  });

  after(async () => {
    await app?.close();
    if (app) rmSync(app.dirs.root, { recursive: true, force: true });
  });

  test('reloads a clean tab, and again at once for the next rewrite', async () => {
    // The first reload leaves the page knowing the file at a time of this second; the next rewrite
    // follows within it, so only the finer parts of the stamp tell it apart.
    for (const text of ['version 1\n', 'version 2\n']) {
      rewriteWithinTheSecond(text);
      await waitFor(async () => (await editorText()) === text, { what: `the reload of ${text.trim()}` });
      assert.equal(await tabUnsaved(), false);
    }
    assert.equal(readFileSync(doc, 'utf8'), 'version 2\n');
  });

  test('brings up the external-change dialog for an unsaved tab', async () => {
    const area = await app.driver.findElement(By.css(SOURCE_INPUT));
    // The user types right after the rewrite: then the poller or the autosave's checked write finds
    // the change, and both bring the dialog. Only a poll that reloads the still clean tab between the
    // two avoids it; the next attempt follows then.
    for (let attempt = 1; attempt <= 5; attempt++) {
      const current = readFileSync(doc, 'utf8');
      const theirs = (current[0] === 'v' ? 'V' : 'v') + current.slice(1);
      await area.click();
      await area.sendKeys(Key.chord(Key.CONTROL, Key.END));
      rewriteWithinTheSecond(theirs);
      await area.sendKeys('mine');
      const outcome = await waitFor(
        async () => {
          if (await conflictDialog(app.driver)) return 'conflict';
          return !(await tabUnsaved()) && readFileSync(doc, 'utf8') === (await editorText()) && 'reloaded first';
        },
        { what: 'the external-change dialog', timeoutMs: 15000 },
      );
      if (outcome !== 'conflict') continue;
      const text = await conflictDialog(app.driver);
      assert.ok(text.includes(doc), `the dialog names the file: ${text}`);
      assert.equal(readFileSync(doc, 'utf8'), theirs, "nothing was written over the other program's text");
      await (await conflictButton(app.driver, '重新加载')).click();
      await waitFor(async () => (await conflictDialog(app.driver)) === null, { what: 'the dialog to close' });
      assert.equal(await editorText(), theirs);
      return;
    }
    assert.fail('every attempt was reloaded before the keys arrived');
  });
});
