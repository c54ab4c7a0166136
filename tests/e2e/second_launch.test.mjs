// Two real launches in one user session: a later launch hands its Markdown paths to the running instance
// and exits 0; the running page hears them as "open-markdown-files" and opens them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  bridgeReady,
  environmentFor,
  launchQuillbay,
  makeHome,
  runLaunch,
  startDisplay,
  waitFor,
} from './harness.mjs';

let screen; // the X display the launches share
let display;
let dirs;
let app;
let elsewhere; // the later launches' working folder, not the running instance's

// Registers a page listener for the hand-over that collects every payload into window.__handedOver.
async function collectHandOvers(driver) {
  const listening = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const internals = window.__QUILLBAY_INTERNALS__;
    window.__handedOver = [];
    const handler = internals.registerCallback((event) => window.__handedOver.push(event.payload));
    internals.invoke('plugin:event|listen', { event: 'open-markdown-files', target: { kind: 'Any' }, handler })
      .then((id) => done({ ok: true, id }), (error) => done({ ok: false, error: String(error) }));`);
  assert.equal(listening.ok, true, listening.error);
}

const handedOver = (driver) => driver.executeScript('return window.__handedOver');

// Waits until the page has heard `count` hand-overs in all; answers them.
const handOversReaching = (driver, count) =>
  waitFor(async () => {
    const payloads = await handedOver(driver);
    return payloads.length >= count && payloads;
  }, { what: `${count} hand-over(s) to reach the page` });

function markdownFile(name) {
  const path = join(elsewhere, name);
  writeFileSync(path, `# ${name}\n`);
  return path;
}

// Gone, or ended and not yet reaped by its parent (the driver).
function hasExited(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
  } catch {
    return true;
  }
}

const socketPath = () => join(dirs.runtime, 'com.brimwork.quillbay/socket');

before(async () => {
  screen = await startDisplay();
  display = screen.display;
  dirs = makeHome();
  elsewhere = join(dirs.root, 'elsewhere');
  mkdirSync(elsewhere);
  app = await launchQuillbay({ display, dirs });
  await bridgeReady(app.driver);
  await collectHandOvers(app.driver);
});

after(async () => {
  await app?.close();
  await screen?.stop();
  if (dirs) rmSync(dirs.root, { recursive: true, force: true });
});

test('a later launch hands its Markdown paths over, resolved against its own folder, and exits 0', async () => {
  const notes = markdownFile('notes.md');
  const absolute = markdownFile('absolute.markdown');
  const later = await runLaunch({ args: ['notes.md', absolute], cwd: elsewhere, env: app.env });
  assert.equal(later.code, 0, later.stderr);
  assert.deepEqual(await handOversReaching(app.driver, 1), [[notes, absolute]]);
});

test('a later launch from a terminal without a display still hands its files over', async () => {
  const before = (await handedOver(app.driver)).length;
  const remote = markdownFile('remote.md');
  const { DISPLAY, ...withoutDisplay } = app.env;
  assert.ok(DISPLAY, 'the running instance has a display');
  const later = await runLaunch({ args: ['remote.md'], cwd: elsewhere, env: withoutDisplay });
  assert.equal(later.code, 0, later.stderr);
  assert.deepEqual((await handOversReaching(app.driver, before + 1)).slice(before), [[remote]]);
});

test('a later launch without Markdown paths brings the minimised window forward and sends nothing', async () => {
  const { driver } = app;
  const before = (await handedOver(driver)).length;
  await driver.manage().window().minimize();
  await waitFor(() => driver.executeScript('return document.visibilityState === "hidden"'), {
    what: 'the window to be minimised',
  });
  assert.equal((await runLaunch({ args: [], cwd: elsewhere, env: app.env })).code, 0);
  await waitFor(() => driver.executeScript('return document.visibilityState === "visible" && document.hasFocus()'), {
    what: 'the window to be restored and focused',
  });

  writeFileSync(join(elsewhere, 'picture.png'), '');
  for (const args of [['picture.png'], ['missing.md']]) {
    assert.equal((await runLaunch({ args, cwd: elsewhere, env: app.env })).code, 0, `arguments ${args}`);
  }
  // Each launch waits until the running instance has handled it, so a launch that follows shows whether
  // those sent anything: only its own paths may have arrived.
  const marker = markdownFile('marker.md');
  assert.equal((await runLaunch({ args: ['marker.md'], cwd: elsewhere, env: app.env })).code, 0);
  assert.deepEqual((await handOversReaching(driver, before + 1)).slice(before), [[marker]]);
});

test('a path containing "|" arrives whole, beside the next argument', async () => {
  const before = (await handedOver(app.driver)).length;
  const piped = markdownFile('draft|v2.md');
  const next = markdownFile('next.md');
  assert.equal((await runLaunch({ args: ['draft|v2.md', 'next.md'], cwd: elsewhere, env: app.env })).code, 0);
  assert.deepEqual((await handOversReaching(app.driver, before + 1)).slice(before), [[piped, next]]);
});

test('when the primary has exited, the next launch becomes primary and opens what comes while it starts', async () => {
  // The window's end is the application's end, and its exit releases the socket. The page goes with
  // the window, and the driver may lose the script's answer with it: the exit is what counts.
  const exited = app.pid;
  await app.driver
    .executeScript("window.__QUILLBAY_INTERNALS__.invoke('plugin:window|destroy', { label: 'main' });")
    .catch(() => {});
  await waitFor(() => hasExited(exited), { what: 'the primary to exit' });
  assert.equal(existsSync(socketPath()), false, 'the socket is gone with its instance');
  await app.close();
  app = null;

  // A later launch that comes while the new primary is still starting, before its page listens.
  const early = markdownFile('early.md');
  const starting = launchQuillbay({ display, dirs });
  let later;
  try {
    await waitFor(() => existsSync(socketPath()), { what: 'the new primary to take the socket' });
    later = await runLaunch({ args: ['early.md'], cwd: elsewhere, env: environmentFor(display, dirs) });
  } finally {
    app = await starting; // for the clean-up too
  }
  assert.equal(later.code, 0, later.stderr);

  // The event waited for the first listener, which is the interface's own, registered at start-up:
  // it opens the file in a tab (beside whatever the session brings back).
  const tabNames = () =>
    app.driver.executeScript("return [...document.querySelectorAll('.document-tab .tab-main span')].map((span) => span.textContent)");
  await waitFor(async () => (await tabNames()).includes('early.md'), {
    what: 'the handed-over file to open in a tab',
    timeoutMs: 20000,
  });
  assert.equal((await tabNames()).filter((name) => name === 'early.md').length, 1);
});
