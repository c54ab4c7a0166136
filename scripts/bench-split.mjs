// Split layout benchmark (not a test), on the shared generated document of 50,000 lines in both
// editors of the workbench, in Chromium (the built page in browser mode, driven by Playwright) and
// in the real program (WebKitGTK, the real pointer moved with xdotool): the frame times while the
// split handle is dragged across the editing area and back; and the time from a tab switch (two
// tabs holding such a document, each left with its own scroll positions) until the source editor
// and until the preview show their restored positions.
// Set QUILLBAY_BIN to the test build to include the program; LINES sets the document's least line
// count (default 50000), MOVES the pointer moves of one drag (default 120), SWITCHES the measured
// tab switches (default 4), ONLY=chromium or ONLY=shell runs one side alone.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { summary } from './lib/latency.mjs';
import { generateMarkdown } from './lib/markdownCorpus.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const webRoot = join(root, 'web');
const fromWeb = createRequire(join(webRoot, 'package.json'));
const { build, preview } = await import(pathToFileURL(fromWeb.resolve('vite')).href);
const { chromium } = fromWeb('playwright-core');

const LINES = Number(process.env.LINES ?? 50_000);
const MOVES = Number(process.env.MOVES ?? 120);
const SWITCHES = Number(process.env.SWITCHES ?? 4);
const MOVE_PACE_MS = 8; // faster than frames come, as a hand on a mouse sends them
const SWITCH_LIMIT_MS = 300_000; // a switch that restores nothing by then is reported as such
const END_SHARE = 0.45; // where a drag leaves the source column, off the start of 50 %

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const lineCount = (text) => text.split('\n').length;

/** The shortest generated document (in steps of 50 KB) with at least `lines` lines; a second seed for the other tab. */
function documentOfLines(lines, seed) {
  let bytes = 50_000;
  let text = generateMarkdown({ bytes, seed });
  while (lineCount(text) < lines) {
    bytes += 50_000;
    text = generateMarkdown({ bytes, seed });
  }
  return text;
}

const documents = [documentOfLines(LINES, 7), documentOfLines(LINES, 11)];
console.log(
  `split layout: dragging the handle and switching tabs, ${documents.map((text) => `${lineCount(text)} lines (${(text.length / 1e6).toFixed(2)} M UTF-16 units)`).join(' and ')}`,
);

// --- in the page (both engines); each answers a promise -------------------------------------------

const STORE = "document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('editor')";

/** Answers once the preview shows the last block of a document of `lines` lines. */
async function previewDrawn(_store, lines) {
  for (;;) {
    const last = document.querySelector('.markdown-body')?.lastElementChild;
    if (Number(last?.getAttribute('data-source-end')) >= lines * 0.99) return;
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }
}

/** Puts `text` into the active tab, or into a new one. */
async function putDocument(store, [text, newTab]) {
  if (newTab) store.newDocument();
  store.updateContent(text, false);
}

/** Activates tab `index`. */
async function activateTab(_store, index) {
  document.querySelectorAll('.document-tab .tab-main')[index].click();
}

/** Scrolls both editors of the active tab (the relay may move the other one) and answers where they came to rest. */
async function arrangeView(_store, [source, previewTop]) {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const scrolls = () => ({
    source: document.querySelector('.editor-pane .cm-scroller').scrollTop,
    preview: document.querySelector('.markdown-body').scrollTop,
  });
  document.querySelector('.editor-pane .cm-scroller').scrollTop = source;
  await frame();
  document.querySelector('.markdown-body').scrollTop = previewTop;
  let before = scrolls();
  for (;;) {
    for (let i = 0; i < 5; i++) await frame();
    const now = scrolls();
    if (now.source === before.source && now.preview === before.preview) return now;
    before = now;
  }
}

/** Activates tab `index` and answers the milliseconds until each editor stands at `expected` (at most `limitMs`). */
async function switchTab(_store, [index, expected, limitMs]) {
  const start = performance.now();
  document.querySelectorAll('.document-tab .tab-main')[index].click();
  const times = {};
  while (times.source === undefined || times.preview === undefined) {
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const now = performance.now() - start;
    if (times.source === undefined && document.querySelector('.editor-pane .cm-scroller')?.scrollTop === expected.source) times.source = now;
    if (times.preview === undefined && document.querySelector('.markdown-body')?.scrollTop === expected.preview) times.preview = now;
    if (now > limitMs) return { ...times, timedOut: true };
  }
  return times;
}

/** Starts recording the time between animation frames. */
async function startFrames() {
  window.__frameTimes = [];
  window.__framesOn = true;
  let last = performance.now();
  const tick = (time) => {
    window.__frameTimes.push(time - last);
    last = time;
    if (window.__framesOn) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

/** Stops recording; answers the frame times (the first, which only starts the clock, dropped). */
async function stopFrames() {
  window.__framesOn = false;
  return window.__frameTimes.slice(1);
}

/** Answers once the source column's share of the editing area is within a percent of `share`. */
async function columnsAt(_store, share) {
  const area = document.querySelector('.editor-workspace');
  const sourceShare = () => area.querySelector('.editor-pane').getBoundingClientRect().width / area.getBoundingClientRect().width;
  while (Math.abs(sourceShare() - share) > 0.01) await new Promise((resolve) => requestAnimationFrame(resolve));
}

/** The editing area and the handle, in page coordinates. */
async function splitGeometry() {
  const area = document.querySelector('.editor-workspace').getBoundingClientRect();
  const handle = document.querySelector('.split-handle').getBoundingClientRect();
  return { left: area.left, width: area.width, y: Math.round(area.top + area.height / 2), handle: Math.round(handle.left + handle.width / 2) };
}

const pageCall = (fn, args) => `(${fn.toString()})(${STORE}, ${JSON.stringify(args ?? null)})`;

// --- the two sides -----------------------------------------------------------------------------

/** The pointer path of one drag: from the handle past the left edge, across past the right edge and back to the middle. */
function dragPath(geometry) {
  const at = (share) => geometry.left + geometry.width * share;
  const legs = [[geometry.handle, at(0.2)], [at(0.2), at(0.8)], [at(0.8), at(END_SHARE)]];
  const total = legs.reduce((sum, [from, to]) => sum + Math.abs(to - from), 0);
  return legs.flatMap(([from, to]) => {
    const steps = Math.max(1, Math.round((MOVES * Math.abs(to - from)) / total));
    return Array.from({ length: steps }, (_, i) => Math.round(from + ((to - from) * (i + 1)) / steps));
  });
}

/** Runs every measurement on one side; `call(fn, args)` runs a page function, `drag(geometry)` drags the handle. */
async function measure(name, call, drag) {
  console.log(`  ${name}:`);
  for (const [index, text] of documents.entries()) {
    await call(putDocument, [text, index > 0]);
    await call(previewDrawn, lineCount(text));
  }
  const geometry = await call(splitGeometry);
  await call(startFrames);
  const dragStart = Date.now();
  await drag(geometry);
  // the real pointer's moves do not wait for the page: the drag ends when the page has followed
  await call(columnsAt, END_SHARE);
  const dragMs = Date.now() - dragStart;
  const frames = await call(stopFrames);
  console.log(`    drag over ${dragPath(geometry).length} moves, ${dragMs} ms until the page had followed; frame times: ${summary(frames)}`);

  // Tab 2 is active: give each tab positions of its own, then switch back and forth.
  const views = [];
  views[1] = await call(arrangeView, [90_000, 250_000]);
  await call(activateTab, 0);
  await call(previewDrawn, lineCount(documents[0]));
  views[0] = await call(arrangeView, [400_000, 600_000]);
  const source = [];
  const previewTimes = [];
  for (let run = 0; run < SWITCHES; run++) {
    const index = (run + 1) % 2;
    const times = await call(switchTab, [index, views[index], SWITCH_LIMIT_MS]);
    if (times.timedOut) console.log(`    switch to tab ${index + 1} did not restore within ${SWITCH_LIMIT_MS / 1000} s: ${JSON.stringify(times)}`);
    if (times.source !== undefined) source.push(times.source);
    if (times.preview !== undefined) previewTimes.push(times.preview);
    await sleep(500);
  }
  const described = (values) => (values.length > 0 ? summary(values) : 'never within the limit');
  console.log(`    tab switch to the restored source view: ${described(source)}`);
  console.log(`    tab switch to the restored preview: ${described(previewTimes)}`);
}

async function benchChromium() {
  const outDir = mkdtempSync(join(tmpdir(), 'quillbay-bench-split-'));
  await build({ root: webRoot, configFile: join(webRoot, 'vite.config.ts'), logLevel: 'error', build: { outDir, emptyOutDir: true } });
  const server = await preview({ root: webRoot, configFile: false, logLevel: 'error', build: { outDir }, preview: { host: '127.0.0.1', port: 0 } });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-dev-shm-usage'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    await page.goto(server.resolvedUrls.local[0]);
    await page.locator('.editor-workspace .split-handle').waitFor();
    await measure(
      'Chromium (Playwright), the built page in browser mode',
      (fn, args) => page.evaluate(pageCall(fn, args)),
      async (geometry) => {
        await page.mouse.move(geometry.handle, geometry.y);
        await page.mouse.down();
        for (const x of dragPath(geometry)) {
          await page.mouse.move(x, geometry.y);
          await sleep(MOVE_PACE_MS);
        }
        await page.mouse.up();
      },
    );
  } finally {
    await browser.close();
    await new Promise((resolve) => server.httpServer.close(resolve));
    rmSync(outDir, { recursive: true, force: true });
  }
}

async function benchShell() {
  const { launchQuillbay, waitFor } = await import('../tests/e2e/harness.mjs');
  const { mainWindowId, xdotool } = await import('../tests/e2e/desktop.mjs');
  const app = await launchQuillbay();
  try {
    const { driver, env } = app;
    const call = (fn, args) =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         Promise.resolve(${pageCall(fn, args)}).then(done, (failure) => done({ failure: String(failure) }));`,
      );
    await waitFor(() => driver.executeScript("return document.querySelector('.editor-workspace .split-handle') !== null"), {
      what: 'the split layout',
      timeoutMs: 30000,
    });
    await driver.manage().setTimeouts({ script: 2 * SWITCH_LIMIT_MS });
    const window = mainWindowId(env);
    await measure('Quillbay (WebKitGTK), the real pointer', call, async (geometry) => {
      const moveTo = (x) => xdotool(env, 'mousemove', '--window', window, String(x), String(geometry.y));
      moveTo(geometry.handle);
      xdotool(env, 'mousedown', '1');
      try {
        for (const x of dragPath(geometry)) {
          moveTo(x);
          await sleep(MOVE_PACE_MS);
        }
      } finally {
        xdotool(env, 'mouseup', '1');
      }
    });
  } finally {
    await app.close();
  }
}

const only = process.env.ONLY; // "chromium" or "shell" runs one side alone
if (only !== 'shell') await benchChromium();
if (only !== 'chromium') {
  if (process.env.QUILLBAY_BIN) await benchShell();
  else console.log('  Quillbay: skipped (set QUILLBAY_BIN to the test build)');
}
