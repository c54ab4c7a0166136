// The folder panel in the real program: a real folder with nested folders, links and names that are
// not UTF-8, chosen through the test build's dialog script, listed, filtered, opened from, and shown
// again after a restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { clickAtRest, launchQuillbay, makeHome, waitFor } from './harness.mjs';

let dirs;
let folder;
let script;

// A name that is not UTF-8: the byte 0xFF in the middle.
const undecodable = (prefix, suffix) => Buffer.concat([Buffer.from(`${folder}/${prefix}`), Buffer.from([0xff]), Buffer.from(suffix)]);

before(() => {
  dirs = makeHome();
  folder = join(dirs.work, 'notes');
  const files = ['top.md', 'README.MARKDOWN', 'todo.txt', 'image.png', 'notes.mdx', 'a/one.md', 'a/b/two.md', 'a/b/c/three.md', 'a/b/c/skip.json'];
  for (const file of files) {
    mkdirSync(join(folder, file, '..'), { recursive: true });
    writeFileSync(join(folder, file), `# ${file}\n`);
  }
  symlinkSync('..', join(folder, 'a/loop'));
  symlinkSync(join(folder, 'a/one.md'), join(folder, 'linked.md'));
  writeFileSync(undecodable('bad', '.md'), '# bad\n');
  mkdirSync(undecodable('dir', ''));
  writeFileSync(Buffer.concat([undecodable('dir', ''), Buffer.from('/inside.md')]), '# inside\n');
  script = join(dirs.root, 'dialog-answers.jsonl');
  writeFileSync(script, `${JSON.stringify({ path: folder })}\n`);
});

after(() => {
  if (dirs) rmSync(dirs.root, { recursive: true, force: true });
});

const launch = () => launchQuillbay({ dirs, extraArgs: [`--dialog-script=${script}`] });

/** The rows of the tree as the page shows them, and the note above it. */
const panelState = (driver) =>
  driver.executeScript(`
    const panel = document.querySelector('.file-panel');
    if (!panel || panel.querySelector('.n-spin')) return null;
    return {
      rows: [...panel.querySelectorAll('.n-tree-node')].map((row) => row.textContent),
      selected: [...panel.querySelectorAll('.n-tree-node--selected')].map((row) => row.textContent),
      note: panel.querySelector('.file-error[role="status"]')?.textContent.trim() ?? null,
      location: panel.querySelector('.folder-location').textContent,
    };`);

async function expandAll(driver) {
  // Every listed file has an extension: the filter "." keeps them all and opens every folder.
  const input = await waitFor(() => driver.executeScript("return document.querySelector('.file-filter input')"), {
    what: 'the filter',
  });
  await input.sendKeys('.');
}

test('a chosen folder lists its Markdown and text files at every depth, links to files too, and notes an unreadable folder', async () => {
  const app = await launch();
  try {
    const { driver } = app;
    await clickAtRest(driver, '.side-rail [aria-label="文件夹面板"]');
    await clickAtRest(driver, '.file-panel [aria-label="选择文件夹"]');
    await waitFor(async () => (await panelState(driver))?.location === folder, { what: 'the chosen folder', timeoutMs: 20000 });
    await expandAll(driver);
    const state = await waitFor(async () => {
      const shown = await panelState(driver);
      return shown?.rows.includes('three.md') && shown;
    }, { what: 'the listed tree' });
    // Folders first, each level sorted by the page's own collation (the locale decides where the
    // capitals go).
    assert.deepEqual(state.rows.slice(0, 6), ['a', 'b', 'c', 'three.md', 'two.md', 'one.md']);
    assert.deepEqual(state.rows.slice(6).sort(), ['README.MARKDOWN', 'bad\uFFFD.md', 'linked.md', 'todo.txt', 'top.md']);
    assert.equal(state.note, '1 个子文件夹无法读取');

    await clickAtRest(driver, '.file-panel .n-tree-node', 'two.md');
    const opened = join(folder, 'a/b/two.md');
    await waitFor(
      async () =>
        (await driver.executeScript("return document.querySelector('.document-tab.active .tab-main')?.getAttribute('title')")) === opened,
      { what: 'the file opened in a new active tab' },
    );
    await waitFor(async () => (await panelState(driver))?.selected.join() === 'two.md', { what: 'the highlighted row' });
  } finally {
    await app.close();
  }
});

test('after a restart the stored folder is shown and listed at once', async () => {
  const app = await launch();
  try {
    const state = await waitFor(async () => {
      const shown = await panelState(app.driver);
      return shown?.rows.length > 0 && shown;
    }, { what: 'the listed panel', timeoutMs: 20000 });
    assert.equal(state.location, folder);
    assert.equal(state.rows[0], 'a');
    assert.deepEqual(state.rows.slice(1).sort(), ['README.MARKDOWN', 'bad\uFFFD.md', 'linked.md', 'todo.txt', 'top.md']);
  } finally {
    await app.close();
  }
});
