// The workbench's own dialogs in the real program: the recent-files list with its failures and its
// clearing (kept across a restart), the open chooser answered by the test build's dialog script,
// and the About box handing the author's page to the desktop's default handler.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, readFileSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { installRecordingBrowser } from './desktop.mjs';
import { clickAtRest, launchQuillbay, makeHome, waitFor } from './harness.mjs';

let dirs;
let script;
let openedRecord;
const paths = {};

before(() => {
  dirs = makeHome();
  for (const name of ['a', 'b', 'c', 'd']) {
    paths[name] = join(dirs.work, `${name}.md`);
    writeFileSync(paths[name], `# ${name}\n`);
  }
  script = join(dirs.root, 'dialog-answers.jsonl');
  writeFileSync(script, '');
  openedRecord = installRecordingBrowser(dirs);
});

after(() => {
  if (dirs) rmSync(dirs.root, { recursive: true, force: true });
});

const launch = (files = []) => launchQuillbay({ dirs, files, extraArgs: [`--dialog-script=${script}`] });
const answerDialogs = (...answers) => appendFileSync(script, answers.map((answer) => `${JSON.stringify(answer)}\n`).join(''));

const tabPaths = (driver) =>
  driver.executeScript("return [...document.querySelectorAll('.document-tab .tab-main')].map((tab) => tab.title)");
const activePath = (driver) => driver.executeScript("return document.querySelector('.document-tab.active .tab-main')?.title");
const recentNames = (driver) =>
  driver.executeScript(`
    const card = [...document.querySelectorAll('.n-card')].find((c) => c.textContent.includes('最近打开'));
    if (!card) return null;
    return { names: [...card.querySelectorAll('.recent-list strong')].map((name) => name.textContent),
             empty: card.querySelector('.n-empty')?.textContent.trim() ?? null };`);
const messages = (driver) => driver.executeScript("return [...document.querySelectorAll('.n-message')].map((m) => m.textContent)");

async function closeTab(driver, name) {
  await clickAtRest(driver, `.document-tab [aria-label="关闭 ${name}"]`);
}

async function openRecentDialog(driver) {
  await clickAtRest(driver, '.side-rail [aria-label="最近"]');
  return waitFor(() => recentNames(driver), { what: 'the recent-files dialog' });
}

test('the recent list opens, drops a gone file, and stays cleared after a restart', async () => {
  const first = await launch([paths.a, paths.b, paths.c]);
  try {
    const { driver } = first;
    // Start-up ends by closing its untitled tab, which moves the others: a click before that may
    // land on the neighbour of the tab it aimed at.
    const three = [paths.a, paths.b, paths.c].join();
    await waitFor(async () => (await tabPaths(driver)).join() === three, { what: 'the three files alone in their tabs', timeoutMs: 20000 });
    await closeTab(driver, 'b.md');
    await closeTab(driver, 'c.md');
    await waitFor(async () => (await tabPaths(driver)).join() === paths.a, { what: 'only a open' });
    unlinkSync(paths.c);

    assert.deepEqual((await openRecentDialog(driver)).names, ['c.md', 'b.md', 'a.md']);
    await clickAtRest(driver, '.recent-list button', `b.md${paths.b}`);
    await waitFor(async () => (await activePath(driver)) === paths.b, { what: 'b opened in a new active tab' });
    await waitFor(async () => (await recentNames(driver)) === null, { what: 'the dialog to close' });

    await openRecentDialog(driver);
    await clickAtRest(driver, '.recent-list button', `c.md${paths.c}`);
    await waitFor(async () => (await messages(driver)).some((text) => text.startsWith('无法打开文件：')), {
      what: 'the failure message',
    });
    await waitFor(async () => (await recentNames(driver))?.names.join() === 'b.md,a.md', { what: 'c gone from the list' });

    await clickAtRest(driver, '.n-card .n-button', '清除记录');
    await clickAtRest(driver, '.n-dialog__action .n-button', '清除');
    const cleared = await waitFor(async () => {
      const shown = await recentNames(driver);
      return shown?.empty && shown;
    }, { what: 'the empty list' });
    assert.equal(cleared.empty, '还没有最近打开的文件');
    assert.ok(existsSync(paths.a) && existsSync(paths.b), 'the files stay on disk');
    // With no file left open, the next start restores no session, which would list its files again.
    await clickAtRest(driver, '.n-card .n-card-header__close');
    await closeTab(driver, 'a.md');
    await closeTab(driver, 'b.md');
    await waitFor(async () => (await tabPaths(driver)).every((title) => !title.startsWith('/')), { what: 'no file open' });
  } finally {
    await first.close();
  }

  const second = await launch();
  try {
    assert.deepEqual(await openRecentDialog(second.driver), { names: [], empty: '还没有最近打开的文件' });
  } finally {
    await second.close();
  }
});

test('the open chooser opens the file the open dialog gives', async () => {
  const app = await launch();
  try {
    const { driver } = app;
    answerDialogs({ path: paths.d });
    await clickAtRest(driver, '.side-rail [aria-label="打开"]');
    await clickAtRest(driver, '.n-dialog .modal-actions .n-button', '打开文件');
    await waitFor(async () => (await activePath(driver)) === paths.d, { what: 'd opened', timeoutMs: 15000 });
  } finally {
    await app.close();
  }
});

test("the About box hands the author's page to the desktop's default handler", async () => {
  const app = await launch();
  try {
    const { driver } = app;
    await clickAtRest(driver, '.side-rail [aria-label="关于"]');
    const version = await waitFor(() => driver.executeScript("return document.querySelector('.about-meta dd')?.textContent"), {
      what: 'the About box',
    });
    assert.equal(version, 'v1.4.0');
    await clickAtRest(driver, '.about-github');
    const recorded = await waitFor(() => existsSync(openedRecord) && readFileSync(openedRecord, 'utf8'), {
      what: 'the default handler to record the address',
    });
    assert.equal(recorded, 'https://github.com/brimwork\n');
  } finally {
    await app.close();
  }
});
