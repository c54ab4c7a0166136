// Drawing benchmark (not a test): the real program under Xvfb on its two drawing paths side by side,
// the one it chooses here (the CPU, as Xvfb has no graphics hardware) and WebKit's OpenGL path
// (through Mesa's software rasterizer), which a user's WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 keeps.
// Per path and launch: the CPU time of the whole process tree from start until it settles, without a
// file and with a 1 MB file; the typing latency (key to the next frame) and the longest gap between
// frames over KEYS keys (default 100) at 10 KB and 1 MB. Needs QUILLBAY_BIN; RUNS launches (default 5).
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { generateMarkdown } from './lib/markdownCorpus.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const { By } = createRequire(join(root, 'web/package.json'))('selenium-webdriver');
const { launchQuillbay, makeHome, processTree, waitFor } = await import('../tests/e2e/harness.mjs');
const { callPane, SOURCE_INPUT, sourceText } = await import('../tests/e2e/sourceEditor.mjs');

const RUNS = Number(process.env.RUNS ?? 5);
const KEYS = Number(process.env.KEYS ?? 100);
const TICKS_PER_SECOND = 100; // USER_HZ
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** CPU seconds of the tree so far: each process's own time and that of the children it reaped. */
function treeCpuSeconds(pid) {
  let ticks = 0;
  for (const member of processTree(pid)) {
    try {
      const stat = readFileSync(`/proc/${member}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks / TICKS_PER_SECOND;
}

/** Waits until the tree has used less than 30 ms of CPU over the last second; answers its CPU time. */
async function settledCpuSeconds(pid) {
  const samples = [treeCpuSeconds(pid)];
  for (const deadline = Date.now() + 30000; Date.now() < deadline; ) {
    await sleep(250);
    samples.push(treeCpuSeconds(pid));
    if (samples.length > 4 && samples.at(-1) - samples.at(-5) < 0.03) return samples.at(-1);
  }
  return samples.at(-1);
}

// Installed in the page: key-to-next-frame latencies, and the longest gap between two frames while
// the keys come (a frame is asked for every frame, so a stall shows as a gap).
const probe = `
  window.__typing = { latencies: [], longestGap: 0, running: true };
  document.querySelector('.editor-pane .cm-content').addEventListener('keydown', (event) => {
    const now = performance.now();
    const start = event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__typing.latencies.push(performance.now() - start);
      channel.port2.postMessage(0);
    });
  }, true);
  let last = performance.now();
  const frame = (now) => {
    window.__typing.longestGap = Math.max(window.__typing.longestGap, now - last);
    last = now;
    if (window.__typing.running) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

async function launch(path, files, dirs) {
  if (path === 'opengl') process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING = '0';
  try {
    return await launchQuillbay({ dirs, files });
  } finally {
    delete process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING;
  }
}

const editorHolds = (driver, text) =>
  waitFor(async () => (await sourceText(driver))?.startsWith(text.slice(0, text.indexOf('\n'))), {
    what: 'the document in the editor',
    timeoutMs: 60000,
    intervalMs: 250,
  });

/** One launch: CPU to settled, and with a document, KEYS keys typed in its middle. */
async function measure(path, bytes) {
  const dirs = makeHome();
  const files = [];
  let text;
  if (bytes) {
    text = generateMarkdown({ bytes });
    files.push(join(dirs.work, 'bench.md'));
    writeFileSync(files[0], text);
  }
  const app = await launch(path, files, dirs);
  try {
    const { driver } = app;
    if (text) await editorHolds(driver, text);
    else await waitFor(() => driver.executeScript(`return document.querySelector('${SOURCE_INPUT}') !== null`), { what: 'the workbench', timeoutMs: 30000 });
    const reported = await driver.executeScript('return window.__QUILLBAY_DRAWING_PATH__');
    const cpu = await settledCpuSeconds(app.pid);
    if (!text) return { reported, cpu };

    const middle = text.lastIndexOf('\n', text.length / 2) + 1;
    await callPane(driver, 'selectRange', middle, middle);
    await driver.executeScript(probe);
    const area = await driver.findElement(By.css(SOURCE_INPUT));
    for (let key = 0; key < KEYS; key++) {
      await area.sendKeys(key % 10 === 9 ? ' ' : 'a');
      await sleep(40);
    }
    await sleep(300);
    const typing = await driver.executeScript('window.__typing.running = false; return window.__typing');
    return { reported, cpu, ...typing };
  } finally {
    await app.close();
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor((p / 100) * values.length))];
const list = (values, digits = 1) => values.map((v) => v.toFixed(digits)).join(', ');

console.log(`drawing paths under Xvfb, ${RUNS} launches per path and case, ${KEYS} keys per typing run`);
const paths = ['cpu', 'opengl'];
const results = Object.fromEntries(paths.map((path) => [path, { none: [], small: [], large: [] }]));
for (let run = 0; run < RUNS; run++) {
  // The paths take turns, so that a change in the machine's load falls on both.
  for (const path of paths) {
    results[path].none.push(await measure(path, 0));
    results[path].small.push(await measure(path, 10_000));
    results[path].large.push(await measure(path, 1_000_000));
    const [none, small, large] = [results[path].none.at(-1), results[path].small.at(-1), results[path].large.at(-1)];
    console.log(`  launch ${run + 1}, ${path}: CPU ${none.cpu.toFixed(2)} s without a file, ${large.cpu.toFixed(2)} s with 1 MB; ` +
      `longest frame gap ${small.longestGap.toFixed(0)} ms at 10 KB, ${large.longestGap.toFixed(0)} ms at 1 MB`);
  }
}
for (const path of paths) {
  const { none, small, large } = results[path];
  console.log(`  ${path === 'cpu' ? 'CPU drawing (chosen here)' : 'OpenGL through llvmpipe (WebKit default)'}; the page reports "${none[0].reported}"`);
  console.log(`    CPU time to settled, no file: median ${median(none.map((r) => r.cpu)).toFixed(2)} s (${list(none.map((r) => r.cpu), 2)})`);
  console.log(`    CPU time to settled, 1 MB file: median ${median(large.map((r) => r.cpu)).toFixed(2)} s (${list(large.map((r) => r.cpu), 2)})`);
  for (const [label, runs] of [['10 KB', small], ['1 MB', large]]) {
    const latencies = runs.flatMap((r) => r.latencies);
    console.log(
      `    typing at ${label}: p50 ${percentile(latencies, 50).toFixed(1)} ms, p95 ${percentile(latencies, 95).toFixed(1)} ms, ` +
        `longest frame gap per run ${list(runs.map((r) => r.longestGap), 0)} ms`,
    );
  }
}
