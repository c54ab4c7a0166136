// Typing benchmark (not a test): latency from a key event to the next frame while typing in the
// middle of a generated 50,000-line document, in Chromium (the source editor alone on its test page)
// and in the real program (the whole workbench, WebKitGTK). Set QUILLBAY_BIN to the test build to
// include the program; KEYS sets the keys typed per run (default 150), ONLY=chromium or ONLY=shell
// runs one side alone.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const fromWeb = createRequire(join(root, 'web/package.json'));
const { build, preview } = await import(pathToFileURL(fromWeb.resolve('vite')).href);
const vue = (await import(pathToFileURL(fromWeb.resolve('@vitejs/plugin-vue')).href)).default;
const { chromium } = fromWeb('playwright-core');

const LINES = 50_000;
const KEYS = Number(process.env.KEYS ?? 150);
const PACES_MS = [30, 150]; // a fast burst, and ordinary typing with a measurement between keys

/** A Markdown document of `count` lines: headings, list items, code, and a long wrapping line now and then. */
function generateDocument(count) {
  let seed = 7;
  const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
  const words = ['quill', 'bay', 'markdown', 'editor', 'local', 'first', '中文', '文本', 'line', 'gutter'];
  const sentence = (length) => Array.from({ length }, () => words[Math.floor(random() * words.length)]).join(' ');
  return Array.from({ length: count }, (_, index) => {
    if (index % 500 === 0) return `## Section ${index / 500 + 1}`;
    if (index % 37 === 0) return '';
    if (index % 11 === 0) return sentence(60); // wraps into several rows
    if (index % 5 === 0) return `- ${sentence(6)}`;
    return sentence(3 + Math.floor(random() * 8));
  }).join('\n');
}

// The bare text area for comparison: the source editor's size and font, nothing else.
const BARE_STYLE =
  'width:852px;height:557px;resize:none;padding:18px 22px 80px;border:0;font:15px/26px monospace;white-space:pre-wrap;overflow-wrap:anywhere';

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const summary = (values) =>
  `p50 ${percentile(values, 50).toFixed(1)} ms, p95 ${percentile(values, 95).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms (n=${values.length})`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Installed in the page: every keydown on the text area records the time to the first task after
// the next animation frame, measured from the event's own time stamp.
const probe = (selector) => `
  window.__typingLatencies = [];
  document.querySelector('${selector}').addEventListener('keydown', (event) => {
    const now = performance.now();
    const start = event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__typingLatencies.push(performance.now() - start);
      channel.port2.postMessage(0);
    });
  }, true);`;

const text = generateDocument(LINES);
const middle = text.split('\n').slice(0, LINES / 2).join('\n').length + 1;
console.log(`typing latency, key event to the next frame, ${LINES.toLocaleString('en')}-line document (${(text.length / 1e6).toFixed(1)} M UTF-16 units), ${KEYS} keys per run`);

/** Types KEYS keys at each pace into the page's source text area and prints the latencies. */
async function typeAndReport(page, what) {
  await page.evaluate(probe('.editor-pane textarea'));
  for (const pace of PACES_MS) {
    await page.evaluate(() => (window.__typingLatencies = []));
    for (let key = 0; key < KEYS; key++) {
      await page.keyboard.type(key % 10 === 9 ? ' ' : 'a');
      await sleep(pace);
    }
    await sleep(300);
    console.log(`  ${what}, ${pace} ms between keys: ${summary(await page.evaluate(() => window.__typingLatencies))}`);
  }
}

async function benchChromium() {
  const outDir = mkdtempSync(join(tmpdir(), 'quillbay-bench-typing-'));
  const pageRoot = join(root, 'web/tests/browser/editor-page');
  await build({ root: pageRoot, configFile: false, base: './', plugins: [vue()], logLevel: 'error', build: { outDir, emptyOutDir: true } });
  const server = await preview({ root: pageRoot, configFile: false, logLevel: 'error', build: { outDir }, preview: { host: '127.0.0.1', port: 0 } });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-dev-shm-usage'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    await page.goto(server.resolvedUrls.local[0]);
    await page.locator('.editor-pane textarea').waitFor();
    const measured = await page.evaluate(async (content) => {
      const start = performance.now();
      window.editorHarness.setContent(content, true);
      const lines = content.split('\n').length;
      for (;;) {
        await new Promise((resolve) => requestAnimationFrame(resolve));
        const numbers = [...document.querySelectorAll('.line-gutter span')].filter((span) => span.textContent !== '').length;
        if (numbers === lines) return performance.now() - start;
      }
    }, text);
    console.log(`  Chromium: the document's first gutter measurement took ${measured.toFixed(0)} ms (100 ms of it is the wait before measuring)`);
    await page.evaluate((line) => window.editorHarness.pane.focusLine(line), LINES / 2);
    await typeAndReport(page, 'Chromium (Playwright), source editor');

    // The same text in a bare text area of the same size and font: what the browser itself costs.
    const bare = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    await bare.setContent(`<div class="editor-pane"><textarea style="${BARE_STYLE}"></textarea></div>`);
    await bare.evaluate(([content, offset]) => {
      const area = document.querySelector('textarea');
      area.value = content;
      area.focus();
      area.setSelectionRange(offset, offset);
    }, [text, middle]);
    await typeAndReport(bare, 'Chromium, a bare text area for comparison');
  } finally {
    await browser.close();
    await new Promise((resolve) => server.httpServer.close(resolve));
    rmSync(outDir, { recursive: true, force: true });
  }
}

/** Types KEYS keys at each pace into the focused element `selector` of the program and prints the latencies. */
async function typeInShell(driver, selector, what) {
  const { By } = fromWeb('selenium-webdriver');
  const area = await driver.findElement(By.css(selector));
  await driver.executeScript(probe(selector));
  for (const pace of PACES_MS) {
    await driver.executeScript('window.__typingLatencies = []');
    for (let key = 0; key < KEYS; key++) {
      await area.sendKeys(key % 10 === 9 ? ' ' : 'a');
      await sleep(pace);
    }
    await sleep(300);
    console.log(`  ${what}, ${pace} ms between keys: ${summary(await driver.executeScript('return window.__typingLatencies'))}`);
  }
}

async function benchShell() {
  const { launchQuillbay, makeHome, waitFor } = await import('../tests/e2e/harness.mjs');
  // The document is a file given on the command line, opened as the program opens any file.
  const home = makeHome();
  const file = join(home.work, 'bench.md');
  writeFileSync(file, text);
  const app = await launchQuillbay({ dirs: home, files: [file] });
  try {
    const { driver } = app;
    await waitFor(
      () => driver.executeScript("return document.querySelector('.editor-pane textarea')?.value.length === arguments[0]", text.length),
      { what: 'the document in the source editor', timeoutMs: 60000 },
    );
    await driver.executeScript(
      "const area = document.querySelector('.editor-pane textarea'); area.focus(); area.setSelectionRange(arguments[0], arguments[0]);",
      middle,
    );
    await sleep(1000);
    await typeInShell(driver, '.editor-pane textarea', 'Quillbay (WebKitGTK), source editor in the workbench');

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
    await sleep(1000);
    await typeInShell(driver, '#bench-bare', 'Quillbay (WebKitGTK), a bare text area for comparison');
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
