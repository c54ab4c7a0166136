// Dragging the split handle in the real program with the real pointer (xdotool on the test's
// display): a right-click in the middle of the drag, the release, Escape and a later move must leave
// the columns where the drag put them, and the next start shows the stored ratio.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchQuillbay, makeHome, startDisplay, waitFor } from './harness.mjs';
import { mainWindowId, xdotool } from './desktop.mjs';

let display;
let dirs;
let app;

before(async () => {
  display = await startDisplay();
  dirs = makeHome();
  writeFileSync(join(dirs.work, 'notes.md'), '# Notes\n\nA paragraph of text.\n');
});

after(async () => {
  await app?.close();
  await display?.stop();
  if (dirs) rmSync(dirs.root, { recursive: true, force: true });
});

async function start() {
  app = await launchQuillbay({ display: display.display, dirs, files: [join(dirs.work, 'notes.md')] });
  await waitFor(() => app.driver.executeScript("return document.querySelector('.editor-workspace .split-handle') !== null"), {
    what: 'the split layout',
    timeoutMs: 20000,
  });
}

async function stop() {
  await app.close();
  app = undefined;
}

const STORE = "document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('editor')";

/** The ratio in memory, the one the columns show and the source column's share of the area. */
const shownRatio = () =>
  app.driver.executeScript(`
    const area = document.querySelector('.editor-workspace');
    const width = (element) => element.getBoundingClientRect().width;
    return {
      setting: ${STORE}.settings.splitRatio,
      variable: parseFloat(area.style.getPropertyValue('--editor-ratio')),
      share: (width(area.querySelector('.editor-pane')) / width(area)) * 100,
    };`);

/** The `splitRatio` row of the database, as the store reads it; undefined while there is none. */
const storedRatio = () =>
  app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const bridge = window.__QUILLBAY_INTERNALS__;
    bridge.invoke('plugin:sql|load', { db: 'sqlite:quillbay.db' })
      .then(() => bridge.invoke('plugin:sql|select', { db: 'sqlite:quillbay.db', query: 'SELECT value FROM settings WHERE key = $1', values: ['splitRatio'] }))
      .then((rows) => done(rows.length ? JSON.parse(rows[0].value) : undefined), (failure) => done({ failure: String(failure) }));`);

const near = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 0.2, `${what}: ${actual}, expected about ${expected}`);

test('a right-click, the release and Escape in a drag leave the columns where the drag put them', async () => {
  await start();
  const env = app.env;
  const window = mainWindowId(env);
  const area = await app.driver.executeScript(`
    const area = document.querySelector('.editor-workspace').getBoundingClientRect();
    const handle = document.querySelector('.split-handle').getBoundingClientRect();
    return { left: area.left, width: area.width, y: Math.round(area.top + area.height / 2), handle: Math.round(handle.left + handle.width / 2) };`);
  // The web view fills the window, so page coordinates are window coordinates.
  const moveTo = (x) => xdotool(env, 'mousemove', '--window', window, '--sync', String(Math.round(x)), String(area.y));
  const at = (share) => area.left + area.width * share;
  const followed = (share) =>
    waitFor(async () => Math.abs((await shownRatio()).share - share * 100) < 1, { what: `the source column at ${share * 100} %` });

  moveTo(area.handle);
  xdotool(env, 'mousedown', '1');
  try {
    for (const share of [0.45, 0.4]) moveTo(at(share));
    await followed(0.4);
    // WebKitGTK shows no context menu while the primary button is held; either way the page sees
    // the right button, and what ends the drag (the release or the menu taking the pointer) must
    // leave the ratio that the pointer last set.
    xdotool(env, 'click', '3');
  } finally {
    xdotool(env, 'mouseup', '1');
  }
  xdotool(env, 'key', 'Escape');
  const left = await shownRatio();
  near(left.share, 40, 'the source column after the release');

  for (const share of [0.65, 0.3, 0.55]) moveTo(at(share));
  // the stored value arrives through the bridge; by then every move above has reached the page
  const stored = await waitFor(async () => {
    const value = await storedRatio();
    assert.equal(value?.failure, undefined, `reading the setting failed: ${value?.failure}`);
    return typeof value === 'number' && value !== 50 && value;
  }, { what: 'the stored ratio' });
  await app.driver.executeAsyncScript('requestAnimationFrame(() => requestAnimationFrame(arguments[arguments.length - 1]))');
  const after = await shownRatio();
  assert.equal(after.setting, left.setting, 'the ratio followed a move after the drag');
  assert.equal(stored, left.setting);
  near(after.share, 40, 'the source column after the later moves');
  await stop();

  await start();
  await waitFor(async () => (await shownRatio()).setting === stored, { what: 'the stored ratio after the restart' });
  const restarted = await shownRatio();
  assert.equal(restarted.variable, stored);
  near(restarted.share, stored, 'the source column after the restart');
  await stop();
});
