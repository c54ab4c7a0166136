// A program killed (SIGKILL) during the autosave of a 10 MB document: the document stays whole, and
// the temporary file it leaves is removed by the next write of that document. The test build's
// write-check gate holds the write with its temporary file in place until the kill.
import { test, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { generateMarkdown } from '../../scripts/lib/markdownCorpus.mjs';
import { clickAtRest, launchQuillbay, makeHome, processAlive, processTree, runLaunch, stopProcess, waitFor } from './harness.mjs';
import { callPane, sourceText } from './sourceEditor.mjs';
import { temporaryFileAppears, tempFilesOf } from './temporaryFiles.mjs';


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
  // The keys go to the focused editor: an element send would first bring the 10 MB content element
  // into view as a whole.
  const typeAtEnd = async (text) => {
    await callPane(app.driver, 'selectRange', original.length, original.length);
    await app.driver.actions().sendKeys(text).perform();
  };

  test('leaves the document whole, and its temporary file goes at the next write', async () => {
    writeFileSync(document, original);
    // The source editor alone: laying out a 10 MB preview would hold the page for minutes. The layout
    // is stored, so the restart below starts in it too; the document then comes from a later launch.
    app = await launchQuillbay({ dirs, extraArgs: [`--write-check-gate=${gate}`] });
    await clickAtRest(app.driver, '.layout-switcher [aria-label="仅显示编辑器"]');
    await waitFor(() => app.driver.executeScript("return document.querySelector('.markdown-body') === null"), { what: 'the edit layout' });
    assert.equal((await runLaunch({ args: [document], env: app.env, cwd: dirs.work })).code, 0, 'the file handed over');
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
