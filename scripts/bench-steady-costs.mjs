// Steady-cost benchmark (not a test), in the real program: what the page pays per key and per poll
// tick, and what the whole process tree burns at rest, for the shared generated documents.
//   - script time per key: from a key's keydown to the next task of the page, typing in the middle
//     of a 10 KB and of a 5 MB document (the key's own work, before the frame is drawn);
//   - a poll tick with nothing changed, 5 MB document: the page's main thread taken by other tasks,
//     found by a chain of zero-delay messages whose gaps show every task that runs in between,
//     over POLL_TICKS ticks of the external-change poller (2200 ms each);
//   - idle CPU of the process tree over IDLE_SECONDS (60) with the 5 MB document open and nothing
//     happening, as a percentage of one core.
// Needs QUILLBAY_BIN (the test build; a build of an earlier commit measures "before"). KEYS sets
// the keys per size (default 60).
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { summary } from './lib/latency.mjs';
import { generateMarkdown } from './lib/markdownCorpus.mjs';
import { cpuMs } from './lib/processCpu.mjs';

const { launchQuillbay, makeHome, processTree, waitFor } = await import('../tests/e2e/harness.mjs');
const { FIND_PANE, SOURCE_INPUT } = await import('../tests/e2e/sourceEditor.mjs');

const KEYS = Number(process.env.KEYS ?? 60);
const POLL_TICKS = Number(process.env.POLL_TICKS ?? 10);
const IDLE_SECONDS = Number(process.env.IDLE_SECONDS ?? 60);
const POLL_INTERVAL_MS = 2200;
const KEY_PACE_MS = 150;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sizeName = (bytes) => (bytes >= 1e6 ? `${bytes / 1e6} MB` : `${bytes / 1e3} KB`);

// Every keydown on the editor records the time until the page's next task.
const KEY_PROBE = `
  window.__keyScript = [];
  document.querySelector(arguments[0]).addEventListener('keydown', () => {
    const start = performance.now();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => window.__keyScript.push(performance.now() - start);
    channel.port2.postMessage(0);
  }, true);`;

// A chain of zero-delay messages: a gap between two of them is a task (or a frame) that ran in
// between. Gaps of at least a millisecond are summed; the poller's bridge calls are counted too.
const GAP_PROBE = `
  const probe = (window.__gaps = { blockedMs: 0, longestMs: 0, ticks: 0, running: true });
  const plainFetch = window.fetch;
  window.fetch = (url, init) => {
    const command = decodeURIComponent(String(url).replace('ipc://localhost/', ''));
    if (command === 'plugin:fs|file_stamp' || command === 'plugin:fs|read_text_file') probe.ticks += 1;
    return plainFetch(url, init);
  };
  const channel = new MessageChannel();
  let last = performance.now();
  channel.port1.onmessage = () => {
    const now = performance.now();
    const gap = now - last;
    if (gap >= 1) {
      probe.blockedMs += gap;
      probe.longestMs = Math.max(probe.longestMs, gap);
    }
    last = now;
    if (probe.running) channel.port2.postMessage(0);
    else window.fetch = plainFetch;
  };
  channel.port2.postMessage(0);`;

async function openDocument(bytes) {
  const text = generateMarkdown({ bytes });
  const home = makeHome();
  const file = join(home.work, 'bench.md');
  writeFileSync(file, text);
  const app = await launchQuillbay({ dirs: home, files: [file] });
  const firstLine = text.slice(0, text.indexOf('\n'));
  await waitFor(
    () => app.driver.executeScript("return document.querySelector('.editor-pane .cm-line')?.textContent === arguments[0]", firstLine),
    { what: 'the document in the source editor', timeoutMs: 120000, intervalMs: 50 },
  );
  await sleep(3000); // start-up's own work settles
  return { app, home, text };
}

async function keyScriptTime(app, text) {
  const { driver } = app;
  const middle = text.lastIndexOf('\n', text.length / 2) + 1;
  await driver.executeScript(`${FIND_PANE} pane.selectRange(arguments[0], arguments[0]);`, middle);
  await driver.executeScript(KEY_PROBE, SOURCE_INPUT);
  await sleep(500);
  for (let key = 0; key < KEYS; key++) {
    await driver.actions().sendKeys(key % 10 === 9 ? ' ' : 'a').perform();
    await sleep(KEY_PACE_MS);
  }
  await sleep(500);
  return driver.executeScript('return window.__keyScript');
}

async function pollTickCost(app) {
  const { driver } = app;
  // Let the typing's autosave and render pass first, so that only the poller runs.
  await sleep(3000);
  await driver.executeScript(GAP_PROBE);
  await sleep(POLL_TICKS * POLL_INTERVAL_MS);
  return driver.executeScript('window.__gaps.running = false; return window.__gaps');
}

async function idleCpu(app) {
  const tree = processTree(app.pid);
  const before = cpuMs(tree);
  await sleep(IDLE_SECONDS * 1000);
  return ((cpuMs(tree) - before) / (IDLE_SECONDS * 1000)) * 100;
}

if (!process.env.QUILLBAY_BIN) {
  console.log('steady costs: skipped (set QUILLBAY_BIN to the test build)');
  process.exit(0);
}
console.log(`steady costs in the real program (${process.env.QUILLBAY_BIN}); ${KEYS} keys per size, ${KEY_PACE_MS} ms apart`);
for (const bytes of [10_000, 5_000_000]) {
  const { app, home, text } = await openDocument(bytes);
  try {
    console.log(`  ${sizeName(bytes)}: script time per key, keydown to the next task: ${summary(await keyScriptTime(app, text))}`);
    if (bytes < 1_000_000) continue;
    const gaps = await pollTickCost(app);
    const ticks = Math.max(1, gaps.ticks);
    console.log(
      `  ${sizeName(bytes)}: main thread taken by other tasks while only the poller runs: ${(gaps.blockedMs / ticks).toFixed(1)} ms per tick (${gaps.ticks} poller calls in ${POLL_TICKS * POLL_INTERVAL_MS / 1000} s, longest task ${gaps.longestMs.toFixed(1)} ms)`,
    );
    console.log(`  ${sizeName(bytes)}: idle CPU of the process tree over ${IDLE_SECONDS} s: ${(await idleCpu(app)).toFixed(2)} % of one core`);
  } finally {
    await app.close();
    rmSync(home.root, { recursive: true, force: true });
  }
}
