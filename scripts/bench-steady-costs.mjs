// Steady-cost benchmark (not a test), in the real program: what the page pays per key and per poll
// tick, and what the whole process tree burns at rest, for a 10 KB and a 5 MB generated document.
//   - per key: the store's character count after a one-character edit (the count alone, read as
//     the status bar reads it); the time from a key's keydown to the page's next task; and the CPU
//     time of the web process per key over a burst of keys 40 ms apart, trailing work included;
//   - idle CPU of the process tree over IDLE_SECONDS (60) with the 5 MB document open and nothing
//     happening but the external-change poller, as a percentage of one core, once the program has
//     settled after opening it (the preview fills its blocks in slices first);
//   - a poll tick with nothing changed (5 MB): the CPU time of the web process (where the page's
//     main thread runs) and of the shell in that same window, per tick of the poller (2200 ms):
//     an upper bound, as it counts whatever else the page did; and, from the window's 10 s parts in
//     which the poller read no file (it asks for the stamp only), the median web process CPU per
//     tick of those parts.
// CPU times come from /proc in steps of 10 ms, so they hold on a loaded machine where wall times
// do not. Needs QUILLBAY_BIN (the test build; a build of an earlier commit measures "before").
// KEYS sets the keys per size (default 60).
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { percentile, summary } from './lib/latency.mjs';
import { generateMarkdown } from './lib/markdownCorpus.mjs';
import { cpuMs } from './lib/processCpu.mjs';

const { commandName, launchQuillbay, makeHome, processTree, waitFor } = await import('../tests/e2e/harness.mjs');
const { FIND_PANE, SOURCE_INPUT } = await import('../tests/e2e/sourceEditor.mjs');

const KEYS = Number(process.env.KEYS ?? 60);
const IDLE_SECONDS = Number(process.env.IDLE_SECONDS ?? 60);
const POLL_INTERVAL_MS = 2200;
const KEY_PACE_MS = 40;
const SHELL_STORE = "document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('editor')";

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

// The count after a one-character edit in the middle of the active text, and how long reading it took.
const COUNT_AFTER_EDIT = `
  const store = ${SHELL_STORE};
  const text = store.content;
  const middle = text.length >> 1;
  void store.characterCount;
  store.updateContent(text.slice(0, middle) + 'x' + text.slice(middle), true);
  const start = performance.now();
  void store.characterCount;
  return performance.now() - start;`;

const webProcesses = (app) => processTree(app.pid).filter((pid) => commandName(pid).startsWith('WebKitWebProces'));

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
  return { app, home, text, settledAfter: await settle(app) };
}

async function countAfterEdit(app) {
  const times = [];
  for (let run = 0; run < 20; run++) times.push(await app.driver.executeScript(COUNT_AFTER_EDIT));
  return times;
}

async function perKey(app, text) {
  const { driver } = app;
  const middle = text.lastIndexOf('\n', text.length / 2) + 1;
  await driver.executeScript(`${FIND_PANE} pane.selectRange(arguments[0], arguments[0]);`, middle);
  await driver.executeScript(KEY_PROBE, SOURCE_INPUT);
  await sleep(1000);
  const web = webProcesses(app);
  const before = cpuMs(web);
  for (let key = 0; key < KEYS; key++) {
    await driver.actions().sendKeys(key % 10 === 9 ? ' ' : 'a').perform();
    await sleep(KEY_PACE_MS);
  }
  await sleep(1500);
  const cpuPerKey = (cpuMs(web) - before) / KEYS;
  return { toNextTask: await driver.executeScript('return window.__keyScript'), cpuPerKey };
}

/**
 * Waits until the web process uses under 15 % of one core over 4 s (a poller that reads 5 MB at
 * every tick stays above 5 %), at most 10 minutes; answers the seconds waited.
 */
async function settle(app) {
  const WINDOW_MS = 4000;
  const web = webProcesses(app);
  const started = Date.now();
  while (Date.now() - started < 600_000) {
    const before = cpuMs(web);
    await sleep(WINDOW_MS);
    if (cpuMs(web) - before < WINDOW_MS * 0.15) break;
  }
  return (Date.now() - started) / 1000;
}

// Counts the poller's bridge calls by command, so that the parts of the window without a file read show.
const CALL_COUNTER = `
  window.__pollCalls = { stamps: 0, reads: 0 };
  const plainFetch = window.fetch;
  window.fetch = (url, init) => {
    const command = decodeURIComponent(String(url).replace('ipc://localhost/', ''));
    if (command === 'plugin:fs|file_stamp') window.__pollCalls.stamps += 1;
    if (command === 'plugin:fs|read_text_file') window.__pollCalls.reads += 1;
    return plainFetch(url, init);
  };`;
const TAKE_CALLS = 'const calls = window.__pollCalls; window.__pollCalls = { stamps: 0, reads: 0 }; return calls;';

/**
 * CPU over the idle window: the tree's share of one core, the web process's and the shell's per poll
 * tick, and the web process's per tick in the window's parts without a file read.
 */
async function idleCpu(app) {
  const PART_MS = 10_000;
  const tree = processTree(app.pid);
  const web = webProcesses(app);
  await app.driver.executeScript(CALL_COUNTER);
  const before = { tree: cpuMs(tree), web: cpuMs(web), shell: cpuMs([app.pid]) };
  const stampOnly = [];
  for (let part = 0; part < (IDLE_SECONDS * 1000) / PART_MS; part++) {
    const partStart = cpuMs(web);
    await sleep(PART_MS);
    const partCpu = cpuMs(web) - partStart;
    const calls = await app.driver.executeScript(TAKE_CALLS);
    if (calls.reads === 0 && calls.stamps > 0) stampOnly.push(partCpu / calls.stamps);
  }
  const ticks = (IDLE_SECONDS * 1000) / POLL_INTERVAL_MS;
  return {
    percent: ((cpuMs(tree) - before.tree) / (IDLE_SECONDS * 1000)) * 100,
    webPerTick: (cpuMs(web) - before.web) / ticks,
    shellPerTick: (cpuMs([app.pid]) - before.shell) / ticks,
    stampOnly,
  };
}

if (!process.env.QUILLBAY_BIN) {
  console.log('steady costs: skipped (set QUILLBAY_BIN to the test build)');
  process.exit(0);
}
console.log(`steady costs in the real program (${process.env.QUILLBAY_BIN}); ${KEYS} keys per size, ${KEY_PACE_MS} ms apart`);
for (const bytes of [10_000, 5_000_000]) {
  const { app, home, text, settledAfter } = await openDocument(bytes);
  try {
    const name = sizeName(bytes);
    console.log(`  ${name}: settled ${settledAfter.toFixed(0)} s after the text was drawn`);
    if (bytes >= 1_000_000) {
      const idle = await idleCpu(app);
      console.log(`  ${name}: idle CPU of the process tree over ${IDLE_SECONDS} s, the poller included: ${idle.percent.toFixed(2)} % of one core`);
      console.log(`  ${name}: per poll tick with nothing changed, in that window: CPU ${idle.webPerTick.toFixed(1)} ms of the web process, ${idle.shellPerTick.toFixed(1)} ms of the shell`);
      const { stampOnly } = idle;
      console.log(
        stampOnly.length === 0
          ? `  ${name}: no part of the window went without a file read`
          : `  ${name}: per tick in the ${stampOnly.length} parts of 10 s that read no file: median ${percentile(stampOnly, 50).toFixed(1)} ms of the web process (CPU times step by 10 ms)`,
      );
    }
    console.log(`  ${name}: character count after a one-character edit: ${summary(await countAfterEdit(app))}`);
    const { toNextTask, cpuPerKey } = await perKey(app, text);
    console.log(`  ${name}: per key, keydown to the next task: ${summary(toNextTask)}`);
    console.log(`  ${name}: per key, CPU of the web process over ${KEYS} keys ${KEY_PACE_MS} ms apart: ${cpuPerKey.toFixed(1)} ms`);
  } finally {
    await app.close();
    rmSync(home.root, { recursive: true, force: true });
  }
}
