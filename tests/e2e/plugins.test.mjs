// The SQL, dialog and opener plugins, called from the real page as the interface calls them. The dialogs
// take the answers this suite appends to the test build's dialog script; the opener's default handler for
// https addresses is a stand-in that records the address it was started with.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { installRecordingBrowser } from './desktop.mjs';
import { bridgeReady, invokeFromPage, launchQuillbay, makeHome, waitFor } from './harness.mjs';

const db = 'sqlite:quillbay.db';
const upsertSetting =
  'INSERT INTO settings (key, value, updated_at) VALUES ($1, $2, CURRENT_TIMESTAMP)\n' +
  '     ON CONFLICT(key) DO UPDATE SET value = $2, updated_at = CURRENT_TIMESTAMP';

let dirs;
let app;
let dialogScript;
let openedRecord;

// The next dialogs' answers, one JSON line each.
function scriptDialogs(...answers) {
  appendFileSync(dialogScript, answers.map((answer) => JSON.stringify(answer) + '\n').join(''));
}

before(async () => {
  dirs = makeHome();
  dialogScript = join(dirs.root, 'dialog-answers.jsonl');
  writeFileSync(dialogScript, '');
  openedRecord = installRecordingBrowser(dirs);
  app = await launchQuillbay({ dirs, extraArgs: [`--dialog-script=${dialogScript}`] });
  await bridgeReady(app.driver);
});

after(async () => {
  await app?.close();
  if (dirs) rmSync(dirs.root, { recursive: true, force: true });
});

test('the database loads under its URL, in the configuration folder, and keeps what is written', async () => {
  const { driver } = app;
  assert.deepEqual(await invokeFromPage(driver, 'plugin:sql|load', { db }), { ok: true, value: db });
  assert.ok(existsSync(join(dirs.config, 'com.brimwork.quillbay/quillbay.db')), 'the database file');

  for (const value of ['"first"', '"second"']) {
    const written = await invokeFromPage(driver, 'plugin:sql|execute', {
      db,
      query: upsertSetting,
      values: ['e2e.theme', value],
    });
    assert.equal(written.ok, true, written.error);
    assert.equal(written.value[0], 1, 'one row affected');
  }
  const read = await invokeFromPage(driver, 'plugin:sql|select', {
    db,
    query: 'SELECT value, key FROM settings WHERE key = $1',
    values: ['e2e.theme'],
  });
  assert.deepEqual(read, { ok: true, value: [{ value: '"second"', key: 'e2e.theme' }] });
  assert.deepEqual(Object.keys(read.value[0]), ['value', 'key'], 'columns in the order of the statement');
});

test('SQL failures reach the page as texts', async () => {
  const { driver } = app;
  const failing = await invokeFromPage(driver, 'plugin:sql|execute', {
    db,
    query: 'INSERT INTO no_such_table (a) VALUES ($1)',
    values: ['x'],
  });
  assert.equal(failing.ok, false);
  assert.match(failing.error, /no such table: no_such_table/);

  const unloaded = await invokeFromPage(driver, 'plugin:sql|select', {
    db: 'sqlite:other.db',
    query: 'SELECT 1',
    values: [],
  });
  assert.deepEqual(unloaded, { ok: false, error: 'database sqlite:other.db not loaded' });
});

test('the open, folder and save dialogs answer the chosen path, and a cancel answers null', async () => {
  const { driver } = app;
  const chosen = join(dirs.work, '笔记 1.md');
  const folder = join(dirs.work, 'notes');
  const target = join(dirs.work, 'saved as.md');
  scriptDialogs({ path: chosen }, { path: folder }, { path: target }, { cancel: true }, { cancel: true });

  const markdown = [{ name: 'Markdown', extensions: ['md', 'markdown', 'txt'] }];
  assert.deepEqual(await invokeFromPage(driver, 'plugin:dialog|open', { options: { multiple: false, filters: markdown } }), {
    ok: true,
    value: chosen,
  });
  assert.deepEqual(await invokeFromPage(driver, 'plugin:dialog|open', { options: { directory: true, multiple: false } }), {
    ok: true,
    value: folder,
  });
  assert.deepEqual(
    await invokeFromPage(driver, 'plugin:dialog|save', { options: { defaultPath: '未命名文档.md', filters: markdown } }),
    { ok: true, value: target },
  );
  assert.deepEqual(await invokeFromPage(driver, 'plugin:dialog|open', { options: { multiple: false, filters: markdown } }), {
    ok: true,
    value: null,
  });
  assert.deepEqual(await invokeFromPage(driver, 'plugin:dialog|save', { options: { defaultPath: 'x.md' } }), {
    ok: true,
    value: null,
  });
});

test('malformed dialog options are refused with a text before any dialog', async () => {
  const { driver } = app;
  const chosen = join(dirs.work, 'after the refusal.md');
  scriptDialogs({ path: chosen });
  const failing = await invokeFromPage(driver, 'plugin:dialog|open', { options: { filters: 'md' } });
  assert.equal(failing.ok, false);
  assert.match(failing.error, /`filters` must be a list/);
  // The refused call showed no dialog: the answer is still there for the next one.
  assert.deepEqual(await invokeFromPage(driver, 'plugin:dialog|open', {}), { ok: true, value: chosen });
});

test('alert and confirm show the native boxes and wait for their answer', async () => {
  const { driver } = app;
  scriptDialogs({ ok: true }, { ok: true }, { cancel: true });
  const answers = await driver.executeScript(`
    const alerted = window.alert('Saved');
    return [alerted === undefined, window.confirm('Delete the file?'), window.confirm('Delete the file?')];`);
  assert.deepEqual(answers, [true, true, false]);
});

test('the opener refuses a local file and hands an https address to the default handler', async () => {
  const { driver } = app;
  assert.deepEqual(await invokeFromPage(driver, 'plugin:opener|open_url', { url: 'file:///etc/passwd' }), {
    ok: false,
    error: 'Not allowed to open url file:///etc/passwd',
  });
  assert.equal(existsSync(openedRecord), false, 'nothing was started for the refused address');

  const address = 'https://example.com/quillbay?from=e2e&x=1';
  assert.deepEqual(await invokeFromPage(driver, 'plugin:opener|open_url', { url: address }), { ok: true, value: null });
  const recorded = await waitFor(() => existsSync(openedRecord) && readFileSync(openedRecord, 'utf8'), {
    what: 'the default handler to record the address',
  });
  assert.equal(recorded, `${address}\n`);
});
