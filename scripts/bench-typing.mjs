// Typing benchmark (not a test): latency from a key event to the next frame while typing in the
// middle of the shared generated documents of 100 KB, 1 MB and 5 MB, in Chromium (the source editor
// alone on its test page) and in the real program (the whole workbench, WebKitGTK), with a bare
// text area holding the same text beside it; the time the editor takes to draw a document the page
// has just got; for the program, the time from opening the 5 MB file on the command line until its
// text is drawn and the processes have settled, and their memory then.
// Set QUILLBAY_BIN to the test build to include the program; KEYS sets the keys typed per run
// (default 60) and BARE_KEYS those into the bare text area (default 20: a key there can take
// seconds), SIZES the document sizes in bytes (comma-separated), ONLY=chromium or ONLY=shell runs
// one side alone.
import { rmSync, writeFileSync, mkdtempSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { summary } from './lib/latency.mjs';
import { cpuMs, processStartMs } from './lib/processCpu.mjs';
import { generateMarkdown } from './lib/markdownCorpus.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const fromWeb = createRequire(join(root, 'web/package.json'));
const { build, preview } = await import(pathToFileURL(fromWeb.resolve('vite')).href);
const vue = (await import(pathToFileURL(fromWeb.resolve('@vitejs/plugin-vue')).href)).default;
const { chromium } = fromWeb('playwright-core');
const { FIND_PANE, SOURCE_INPUT } = await import('../tests/e2e/sourceEditor.mjs');

const KEYS = Number(process.env.KEYS ?? 60);
const BARE_KEYS = Number(process.env.BARE_KEYS ?? 20);
const SIZES = (process.env.SIZES ?? '100000,1000000,5000000').split(',').map(Number);
const PACES_MS = [30, 150]; // a fast burst, and ordinary typing with a measurement between keys
const LARGEST = Math.max(...SIZES);

// The bare text area for comparison: the source editor's size and font, nothing else.
const BARE_STYLE =
  'width:852px;height:557px;resize:none;padding:18px 22px 80px;border:0;font:15px/26px monospace;white-space:pre-wrap;overflow-wrap:anywhere';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sizeName = (bytes) => (bytes >= 1e6 ? `${bytes / 1e6} MB` : `${bytes / 1e3} KB`);

// Installed in the page: every keydown on the editor records the time to the first task after
// the next animation frame, measured from the event's own time stamp.
const PROBE = `
  window.__typingLatencies = [];
  document.querySelector(arguments[0]).addEventListener('keydown', (event) => {
    const now = performance.now();
    const start = event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__typingLatencies.push(performance.now() - start);
      channel.port2.postMessage(0);
    });
  }, true);`;

// In the page: puts `text` into a new tab of the store (the page "has it"), then answers the
// milliseconds until a new source editor shows its first line and line numbers.
const DRAW_NEW_DOCUMENT = `
  const [text, storeExpression] = arguments;
  const store = eval(storeExpression);
  const before = document.querySelector('.editor-pane');
  const firstLine = text.slice(0, text.indexOf('\\n'));
  const start = performance.now();
  store.newDocument();
  store.tabs[store.tabs.length - 1].content = text;
  const drawn = () => {
    const pane = document.querySelector('.editor-pane');
    if (!pane || pane === before) return false;
    const first = pane.querySelector('.cm-line');
    return first !== null && first.textContent === firstLine && pane.querySelector('.cm-lineNumbers .cm-gutterElement') !== null;
  };
  return new Promise((resolve) => {
    const check = () => (drawn() ? requestAnimationFrame(() => resolve(performance.now() - start)) : requestAnimationFrame(check));
    check();
  });`;

const PAGE_STORE = 'window.editorHarness.store';
const SHELL_STORE = "document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('editor')";

/** Types `keys` keys at each pace with `press` and prints the latencies `latencies` reads back. */
async function typeAndReport(press, latencies, what, keys = KEYS) {
  for (const pace of PACES_MS) {
    await latencies(true);
    for (let key = 0; key < keys; key++) {
      await press(key % 10 === 9 ? ' ' : 'a');
      await sleep(pace);
    }
    await sleep(300);
    console.log(`    ${what}, ${pace} ms between keys: ${summary(await latencies(false))}`);
  }
}

const documents = SIZES.map((bytes) => {
  const text = generateMarkdown({ bytes });
  return { bytes, text, middle: text.lastIndexOf('\n', text.length / 2) + 1 };
});
console.log(`typing latency, key event to the next frame, in the middle of the generated documents; ${KEYS} keys per run (${BARE_KEYS} into the bare text area)`);

async function benchChromium() {
  const outDir = mkdtempSync(join(tmpdir(), 'quillbay-bench-typing-'));
  const pageRoot = join(root, 'web/tests/browser/editor-page');
  await build({ root: pageRoot, configFile: false, base: './', plugins: [vue()], logLevel: 'error', build: { outDir, emptyOutDir: true } });
  const server = await preview({ root: pageRoot, configFile: false, logLevel: 'error', build: { outDir }, preview: { host: '127.0.0.1', port: 0 } });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-dev-shm-usage'] });
  try {
    console.log('  Chromium (Playwright):');
    for (const { bytes, text, middle } of documents) {
      const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
      await page.goto(server.resolvedUrls.local[0]);
      await page.locator('.editor-pane').waitFor();
      // The test page records every emitted text for its tests; here that would keep every
      // keystroke's whole document alive.
      await page.evaluate(() => (window.editorHarness.emits.push = () => 0));
      const drawnMs = await page.evaluate(`(async function () { ${DRAW_NEW_DOCUMENT} }).apply(null, ${JSON.stringify([text, PAGE_STORE])})`);
      console.log(`    ${sizeName(bytes)} (${(text.length / 1e6).toFixed(2)} M UTF-16 units): drawn ${drawnMs.toFixed(0)} ms after the page had it`);
      await page.evaluate((offset) => window.editorHarness.pane.selectRange(offset, offset), middle);
      await page.evaluate(`(function () { ${PROBE} }).call(null, ${JSON.stringify(SOURCE_INPUT)})`);
      const latencies = (reset) => page.evaluate((clear) => (clear ? (window.__typingLatencies = []) : window.__typingLatencies), reset);
      await typeAndReport((key) => page.keyboard.type(key), latencies, `${sizeName(bytes)}, source editor`);
      await page.close();

      // The same text in a bare text area of the same size and font: what the browser itself costs.
      const bare = await browser.newPage({ viewport: { width: 1440, height: 900 } });
      await bare.setContent(`<textarea style="${BARE_STYLE}"></textarea>`);
      await bare.evaluate(([content, offset]) => {
        const area = document.querySelector('textarea');
        area.value = content;
        area.focus();
        area.setSelectionRange(offset, offset);
      }, [text, middle]);
      await bare.evaluate(`(function () { ${PROBE} }).call(null, 'textarea')`);
      const bareLatencies = (reset) => bare.evaluate((clear) => (clear ? (window.__typingLatencies = []) : window.__typingLatencies), reset);
      await typeAndReport((key) => bare.keyboard.type(key), bareLatencies, `${sizeName(bytes)}, a bare text area`, BARE_KEYS);
      await bare.close();
    }
  } finally {
    await browser.close();
    await new Promise((resolve) => server.httpServer.close(resolve));
    rmSync(outDir, { recursive: true, force: true });
  }
}

/** Waits until the process tree of `pid` uses under 5 % of one core over 500 ms; answers that moment. */
async function settled(processTree, pid) {
  const WINDOW_MS = 500;
  let last = cpuMs(processTree(pid));
  for (;;) {
    const at = Date.now();
    await sleep(WINDOW_MS);
    const now = cpuMs(processTree(pid));
    if (now - last < WINDOW_MS * 0.05) return at;
    last = now;
  }
}

async function benchShell() {
  const { launchQuillbay, makeHome, memoryKb, processTree, waitFor } = await import('../tests/e2e/harness.mjs');
  const { By } = fromWeb('selenium-webdriver');
  // The largest document is a file given on the command line, opened as the program opens any file.
  const largest = documents.find((entry) => entry.bytes === LARGEST);
  const home = makeHome();
  const file = join(home.work, 'bench.md');
  writeFileSync(file, largest.text);
  const app = await launchQuillbay({ dirs: home, files: [file] });
  try {
    const { driver, pid } = app;
    const started = processStartMs(pid);
    const firstLine = largest.text.slice(0, largest.text.indexOf('\n'));
    await waitFor(
      () => driver.executeScript(
        "return document.querySelector('.editor-pane .cm-line')?.textContent === arguments[0]",
        firstLine,
      ),
      { what: 'the document in the source editor', timeoutMs: 120000, intervalMs: 20 },
    );
    const drawnAt = Date.now();
    const quietAt = await settled(processTree, pid);
    const pssKb = memoryKb(processTree(pid));
    console.log(`  Quillbay (WebKitGTK), the ${sizeName(LARGEST)} file from the command line: text drawn ${((drawnAt - started) / 1000).toFixed(2)} s after the process started, processes settled after ${((quietAt - started) / 1000).toFixed(2)} s; PSS of the process tree then ${(pssKb / 1024).toFixed(0)} MiB`);

    for (const { bytes, text, middle } of documents) {
      const drawnMs = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         (async function () { ${DRAW_NEW_DOCUMENT} }).apply(null, [arguments[0], arguments[1]]).then(done);`,
        text,
        SHELL_STORE,
      );
      console.log(`    ${sizeName(bytes)}: drawn ${drawnMs.toFixed(0)} ms after the page had it`);
      await driver.executeScript(`${FIND_PANE} pane.selectRange(arguments[0], arguments[0]);`, middle);
      await driver.executeScript(PROBE, SOURCE_INPUT);
      await sleep(1000);
      const latencies = (reset) => driver.executeScript(reset ? 'window.__typingLatencies = []' : 'return window.__typingLatencies');
      // Keys go to the focused element, where the caret already is.
      await typeAndReport((key) => driver.actions().sendKeys(key).perform(), latencies, `${sizeName(bytes)}, source editor in the workbench`);

      // A bare text area with the same text laid over the page: what the web view itself costs.
      await driver.executeScript(
        `const area = document.createElement('textarea');
         area.id = 'bench-bare';
         area.style.cssText = 'position:fixed;left:0;top:0;z-index:100;background:white;' + arguments[2];
         document.body.append(area);
         area.value = arguments[0];
         area.focus();
         area.setSelectionRange(arguments[1], arguments[1]);`,
        text,
        middle,
        BARE_STYLE,
      );
      await driver.executeScript(PROBE, '#bench-bare');
      await sleep(1000);
      const bare = await driver.findElement(By.css('#bench-bare'));
      await typeAndReport((key) => bare.sendKeys(key), latencies, `${sizeName(bytes)}, a bare text area`, BARE_KEYS);
      await driver.executeScript("document.querySelector('#bench-bare').remove()");
    }
  } finally {
    await app.close();
    rmSync(home.root, { recursive: true, force: true });
  }
}

const only = process.env.ONLY; // "chromium" or "shell" runs one side alone
if (only !== 'shell') await benchChromium();
if (only !== 'chromium') {
  if (process.env.QUILLBAY_BIN) await benchShell();
  else console.log('  Quillbay: skipped (set QUILLBAY_BIN to the test build)');
}
