// Settings, the recent list and the session outlive the program: written through the page's bridge
// with the statements the store runs, they are in the database file after the program has ended and
// the next start reads them back with the store's own queries.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchQuillbay, makeHome, startDisplay, waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const Sqlite = createRequire(join(here, '../../web/package.json'))('better-sqlite3');

const DB = 'sqlite:quillbay.db';
const UPSERT_SETTING =
  'INSERT INTO settings (key, value, updated_at) VALUES ($1, $2, CURRENT_TIMESTAMP)\n' +
  '     ON CONFLICT(key) DO UPDATE SET value = $2, updated_at = CURRENT_TIMESTAMP';
const UPSERT_RECENT =
  'INSERT INTO recent_files (path, filename, opened_at) VALUES ($1, $2, CURRENT_TIMESTAMP)\n' +
  '     ON CONFLICT(path) DO UPDATE SET filename = $2, opened_at = CURRENT_TIMESTAMP';
const SELECT_SETTINGS = 'SELECT key, value FROM settings';
const SELECT_RECENT = 'SELECT path, filename, opened_at FROM recent_files ORDER BY opened_at DESC LIMIT 12';
const SELECT_SESSION = 'SELECT value FROM settings WHERE key = $1';

let display;
let dirs;
let app;
let paths;

// Runs bridge calls in the page, one after another; answers their results or the failure text.
async function bridge(driver, calls) {
  const answer = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
    const bridge = window.__QUILLBAY_INTERNALS__;
    (async () => {
      const results = [];
      for (const [command, args] of arguments[0]) results.push(await bridge.invoke(command, args));
      return { results };
    })().then(done, (failure) => done({ failure: String(failure) }));`,
    calls,
  );
  assert.equal(answer.failure, undefined, `a bridge call failed: ${answer.failure}`);
  return answer.results;
}

async function pageLoaded(driver) {
  await waitFor(() => driver.executeScript('return document.readyState === "complete" && !!window.__QUILLBAY_INTERNALS__'), {
    what: 'the page and its bridge',
  });
}

/** The settings rows as an object of raw JSON texts. */
const settingsOf = (rows) => Object.fromEntries(rows.map((row) => [row.key, row.value]));

before(async () => {
  display = await startDisplay();
  dirs = makeHome();
  paths = ['first.md', 'second.md'].map((name) => join(dirs.work, name));
  for (const path of paths) writeFileSync(path, `# ${path}\n`);
});

after(async () => {
  await app?.close();
  await display?.stop();
  if (dirs) rmSync(dirs.root, { recursive: true, force: true });
});

test('what one run stores is in the per-user database file once the program has ended', async () => {
  app = await launchQuillbay({ display: display.display, dirs });
  await pageLoaded(app.driver);
  const session = JSON.stringify({ paths, activePath: paths[1] });
  const [url] = await bridge(app.driver, [
    ['plugin:sql|load', { db: DB }],
    ['plugin:sql|execute', { db: DB, query: UPSERT_SETTING, values: ['fontSize', '20'] }],
    ['plugin:sql|execute', { db: DB, query: UPSERT_SETTING, values: ['theme', '"dark"'] }],
    ['plugin:sql|execute', { db: DB, query: UPSERT_SETTING, values: ['splitRatio', '47.5'] }],
    ['plugin:sql|execute', { db: DB, query: UPSERT_RECENT, values: [paths[0], 'first.md'] }],
    ['plugin:sql|execute', { db: DB, query: UPSERT_RECENT, values: [paths[1], 'second.md'] }],
    ['plugin:sql|execute', { db: DB, query: UPSERT_SETTING, values: ['session', session] }],
  ]);
  assert.equal(url, DB);
  await app.close();
  app = undefined;

  const file = join(dirs.config, 'com.brimwork.quillbay', 'quillbay.db');
  assert.ok(existsSync(file), `expected the database at ${file}`);
  const database = new Sqlite(file, { readonly: true });
  try {
    assert.equal(database.pragma('journal_mode', { simple: true }), 'wal');
    const settings = settingsOf(database.prepare('SELECT key, value FROM settings').all());
    assert.deepEqual(
      { fontSize: settings.fontSize, theme: settings.theme, splitRatio: settings.splitRatio, session: settings.session },
      { fontSize: '20', theme: '"dark"', splitRatio: '47.5', session },
    );
    const recent = database.prepare('SELECT path, filename FROM recent_files ORDER BY path').all();
    assert.deepEqual(recent, [
      { path: paths[0], filename: 'first.md' },
      { path: paths[1], filename: 'second.md' },
    ]);
    const tables = database
      .prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('drafts', 'recent_files', 'settings') ORDER BY name")
      .all()
      .map((row) => row.name);
    assert.deepEqual(tables, ['recent_files', 'settings']);
  } finally {
    database.close();
  }
});

test('the next start reads the setting, the recent list and the session back', async () => {
  app = await launchQuillbay({ display: display.display, dirs });
  await pageLoaded(app.driver);
  // The interface itself restores what it read: the session's tabs, the active one, the dark theme.
  // Reading the rows only after that also keeps the restore's own writes from racing the reads.
  const restored = await waitFor(
    () =>
      app.driver.executeScript(`
        const tabs = [...document.querySelectorAll('.document-tab .tab-main')].map((t) => t.title);
        const active = document.querySelector('.document-tab.active .tab-main')?.title;
        // The restore opens the files beside the untitled tab, then closes that tab.
        const settled = tabs.length > 0 && tabs.every((title) => title.startsWith('/'));
        return settled && { tabs, active, dark: !!document.querySelector('.theme-dark') };`),
    { what: 'the session to be restored', timeoutMs: 20000 },
  );
  assert.deepEqual(restored, { tabs: paths, active: paths[1], dark: true });
  const [, settingRows, recentRows, sessionRows] = await bridge(app.driver, [
    ['plugin:sql|load', { db: DB }],
    ['plugin:sql|select', { db: DB, query: SELECT_SETTINGS, values: [] }],
    ['plugin:sql|select', { db: DB, query: SELECT_RECENT, values: [] }],
    ['plugin:sql|select', { db: DB, query: SELECT_SESSION, values: ['session'] }],
  ]);

  const settings = settingsOf(settingRows);
  assert.equal(JSON.parse(settings.fontSize), 20);
  assert.equal(JSON.parse(settings.theme), 'dark');
  assert.equal(JSON.parse(settings.splitRatio), 47.5);
  // The page's own start may reopen the session's files, which refreshes their recent entries
  // and stores the same session again; the entries and the session stay what the first run left.
  assert.deepEqual(recentRows.map((row) => row.path).sort(), [...paths].sort());
  for (const row of recentRows) assert.match(row.opened_at, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$/);
  assert.equal(sessionRows.length, 1);
  assert.deepEqual(JSON.parse(sessionRows[0].value), { paths, activePath: paths[1] });
});
