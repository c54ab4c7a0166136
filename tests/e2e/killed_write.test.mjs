// A program killed (SIGKILL) during the autosave of a 10 MB document: the document stays whole, and
// the temporary file it leaves is removed by the next write of that document. The test build's
// write-check gate holds the write with its temporary file in place until the kill.
import { test, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { generateMarkdown } from '../../scripts/lib/markdownCorpus.mjs';
import { launchQuillbay, makeHome, processAlive, processTree, stopProcess, waitFor } from './harness.mjs';
import { callPane, SOURCE_INPUT, sourceText } from './sourceEditor.mjs';
import { temporaryFileAppears, tempFilesOf } from './temporaryFiles.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

describe('a program killed during a write', () => {
  const dirs = makeHome();
  const gate = join(dirs.root, 'write-check-gate');
  const document = join(dirs.work, 'large.md');
  const original = generateMarkdown({ bytes: 10_000_000 });
  let app;
  let killedTree = [];

  after(async () => {
    rmSync(gate, { force: true });
    await app?.close();
    for (const pid of killedTree) await stopProcess(pid);
    rmSync(dirs.root, { recursive: true, force: true });
  });

  const loaded = () =>
    waitFor(async () => (await sourceText(app.driver))?.startsWith(original.slice(0, original.indexOf('\n'))), {
      what: 'the document in the editor',
      timeoutMs: 120000,
      intervalMs: 1000,
    });
  // Types at the end; the caret is put there through the editor, as a key chord takes long in 10 MB.
  const typeAtEnd = async (text) => {
    await callPane(app.driver, 'selectRange', original.length, original.length);
    await (await app.driver.findElement(By.css(SOURCE_INPUT))).sendKeys(text);
  };

  test('leaves the document whole, and its temporary file goes at the next write', async () => {
    writeFileSync(document, original);
    app = await launchQuillbay({ dirs, files: [document], extraArgs: [`--write-check-gate=${gate}`] });
    await loaded();

    writeFileSync(gate, '');
    const appeared = temporaryFileAppears(document);
    await typeAtEnd('x');
    const leftover = await appeared;
    killedTree = processTree(app.pid);
    process.kill(app.pid, 'SIGKILL');
    await waitFor(() => !processAlive(app.pid), { what: 'the killed program to end' });
    await app.close();
    app = undefined;
    rmSync(gate);

    assert.deepEqual(tempFilesOf(document), [leftover], 'the killed write left its temporary file');
    assert.equal(readFileSync(document, 'utf8'), original, 'the document is whole');

    app = await launchQuillbay({ dirs, files: [document] });
    await loaded();
    await typeAtEnd('y');
    await waitFor(() => readFileSync(document, 'utf8').length === original.length + 1, { what: 'the autosave', timeoutMs: 30000 });
    assert.equal(readFileSync(document, 'utf8'), `${original}y`);
    assert.deepEqual(tempFilesOf(document), [], 'the dead writer\'s temporary file is gone');
  });
});
