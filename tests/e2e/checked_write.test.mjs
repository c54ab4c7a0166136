// The checked write in the real program: another program that changes a document while Quillbay's
// temporary file is beside it always brings up the external-change dialog, and each choice leaves
// both texts where it says. The test build's write-check gate holds each checked write between
// flushing its temporary file and comparing the document, so that the other program's change lands
// in exactly that gap.
import { test, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchQuillbay, makeHome, waitFor } from './harness.mjs';
import { SOURCE_INPUT, sourceText } from './sourceEditor.mjs';
import { conflictButton, conflictDialog } from './conflictDialog.mjs';
import { temporaryFileAppears, tempFilesOf } from './temporaryFiles.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By, Key } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

async function launch(dirs, files, extraArgs) {
  const app = await launchQuillbay({ dirs, files, extraArgs });
  const { driver } = app;
  app.editorText = () => sourceText(driver);
  app.activeTab = () =>
    driver.executeScript(`const tab = document.querySelector('.document-tab.active');
      return tab && { name: tab.querySelector('.tab-main span').textContent, unsaved: tab.querySelector('.tab-dirty') !== null };`);
  app.typeAtEnd = async (text) => {
    const area = await driver.findElement(By.css(SOURCE_INPUT));
    await area.click();
    await area.sendKeys(Key.chord(Key.CONTROL, Key.END));
    await area.sendKeys(text);
  };
  return app;
}

describe('another program writes while the temporary file is there', () => {
  const dirs = makeHome();
  const gate = join(dirs.root, 'write-check-gate');
  const script = join(dirs.root, 'dialog-answers.jsonl');
  let app;

  after(async () => {
    rmSync(gate, { force: true });
    await app?.close();
    rmSync(dirs.root, { recursive: true, force: true });
  });

  test('twenty times: the dialog every time, and each choice keeps both texts where it says', async () => {
    let document = join(dirs.work, 'notes.md');
    writeFileSync(document, '# Notes\n');
    writeFileSync(script, '');
    app = await launch(dirs, [document], [`--dialog-script=${script}`, `--write-check-gate=${gate}`]);
    await waitFor(async () => (await app.activeTab())?.name === 'notes.md', { what: 'notes.md to open', timeoutMs: 20000 });

    const choices = ['保留当前内容', '重新加载', '两份都保留'];
    for (let round = 0; round < 20; round++) {
      const choice = choices[round % 3];
      const theirs = `theirs, round ${round}\n`;
      writeFileSync(gate, '');
      const appeared = temporaryFileAppears(document);
      await app.typeAtEnd(`mine ${round}`);
      await appeared;
      // Rewritten in place in even rounds, replaced by a rename in odd ones, as editors do either.
      if (round % 2 === 0) writeFileSync(document, theirs);
      else {
        writeFileSync(`${document}.theirs`, theirs);
        renameSync(`${document}.theirs`, document);
      }
      rmSync(gate);

      await waitFor(() => conflictDialog(app.driver), { what: `the external-change dialog in round ${round}`, timeoutMs: 15000 });
      assert.equal(readFileSync(document, 'utf8'), theirs, `round ${round}: the other program's text stays on disk`);
      assert.deepEqual(tempFilesOf(document), [], `round ${round}: the refused write left no temporary file`);
      const mine = await app.editorText();
      assert.ok(mine.endsWith(`mine ${round}`), `round ${round}: the tab keeps the typed text`);

      if (choice === '两份都保留') {
        const copy = join(dirs.work, `notes-copy-${round}.md`);
        appendFileSync(script, `${JSON.stringify({ path: copy })}\n`);
        await (await conflictButton(app.driver, choice)).click();
        await waitFor(async () => (await conflictDialog(app.driver)) === null, { what: `the dialog to close in round ${round}` });
        await waitFor(() => {
          try {
            return readFileSync(copy, 'utf8') === mine;
          } catch {
            return false;
          }
        }, { what: `the local copy in round ${round}` });
        assert.equal(readFileSync(document, 'utf8'), theirs, `round ${round}: the changed file keeps the other text`);
        assert.deepEqual(await app.activeTab(), { name: `notes-copy-${round}.md`, unsaved: false });
        document = copy;
      } else {
        await (await conflictButton(app.driver, choice)).click();
        await waitFor(async () => (await conflictDialog(app.driver)) === null, { what: `the dialog to close in round ${round}` });
        const kept = choice === '保留当前内容' ? mine : theirs;
        await waitFor(async () => readFileSync(document, 'utf8') === kept && !(await app.activeTab()).unsaved, {
          what: `round ${round}'s "${choice}" to reach the file`,
        });
        assert.equal(await app.editorText(), kept, `round ${round}: the tab holds what "${choice}" keeps`);
      }
    }
  });
});
