// Find bar benchmark (not a test): the time from a keystroke in the find bar's query field to the
// next frame, by when the status shows the new count of the source text and the preview has found
// and highlighted the query in its page, in the split layout over the shared generated documents;
// in Chromium (the built page in browser mode) and in the real program (WebKitGTK). The query is
// typed a letter at a time and taken back with Backspace. Set QUILLBAY_BIN to the test build to
// include the program; SIZES sets the document sizes in bytes (comma-separated, default 1 MB and
// 5 MB), ROUNDS the typed words per size (default 4), ONLY=chromium or ONLY=shell one side alone.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { summary } from './lib/latency.mjs';
import { generateMarkdown } from './lib/markdownCorpus.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const fromWeb = createRequire(join(root, 'web/package.json'));
const { build, preview } = await import(pathToFileURL(fromWeb.resolve('vite')).href);
const { chromium } = fromWeb('playwright-core');

const SIZES = (process.env.SIZES ?? '1000000,5000000').split(',').map(Number);
const ROUNDS = Number(process.env.ROUNDS ?? 4);
const WORD = 'render';
const PACE_MS = 150;
const FIND_BUTTON = '.editor-pane .editor-toolbar button[aria-label="查找与替换 Ctrl+F"]';
const QUERY_FIELD = '.find-bar input[aria-label="查找内容"]';
const STORE = `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('editor')`;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sizeName = (bytes) => `${bytes / 1e6} MB`;

// Installed in the page: every keydown in the query field records the time to the first task after
// the next animation frame, from the event's own time stamp, with the status and the number of
// highlighted page matches as they then stand.
const PROBE = `
  window.__findLatencies = [];
  document.querySelector(arguments[0]).addEventListener('keydown', (event) => {
    const now = performance.now();
    const start = event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__findLatencies.push({
        ms: performance.now() - start,
        status: document.querySelector('.find-bar .find-status').textContent,
        highlighted: (typeof CSS !== 'undefined' && CSS.highlights && CSS.highlights.get('quillbay-find')?.size) || 0,
      });
      channel.port2.postMessage(0);
    });
  }, true);`;

// In the page: calls \`done\` once the preview's page has stopped growing for a second.
const PREVIEW_SETTLED = `
  let last = -1;
  let stableSince = performance.now();
  const check = () => {
    const count = document.querySelector('.markdown-body')?.childElementCount ?? 0;
    if (count !== last) { last = count; stableSince = performance.now(); }
    if (count > 0 && performance.now() - stableSince > 1000) done(count);
    else setTimeout(check, 100);
  };
  check();`;

/** The keys of one round: the word a letter at a time, then as many Backspaces. */
const roundKeys = (backspace) => [...WORD, ...Array.from(WORD, () => backspace)];

function report(what, samples) {
  const last = samples.at(-1 - WORD.length);
  console.log(`  ${what}: ${summary(samples.map((s) => s.ms))}; with "${WORD}" typed the status read ${last?.status} and ${last?.highlighted} page matches were highlighted`);
}

async function benchChromium(documents) {
  const outDir = mkdtempSync(join(tmpdir(), 'quillbay-bench-find-bar-'));
  await build({ root: join(root, 'web'), configFile: join(root, 'web/vite.config.ts'), logLevel: 'error', build: { outDir, emptyOutDir: true } });
  const server = await preview({ root: join(root, 'web'), configFile: false, logLevel: 'error', build: { outDir }, preview: { host: '127.0.0.1', port: 0 } });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-dev-shm-usage'] });
  try {
    for (const { bytes, text } of documents) {
      const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
      await page.goto(server.resolvedUrls.local[0]);
      await page.locator('.editor-pane').waitFor();
      await page.evaluate(([content, store]) => eval(store).updateContent(content), [text, STORE]);
      await page.evaluate(`new Promise((done) => { ${PREVIEW_SETTLED} })`);
      await page.locator(FIND_BUTTON).click();
      await page.locator(QUERY_FIELD).waitFor();
      await page.evaluate(PROBE.replace('arguments[0]', JSON.stringify(QUERY_FIELD)));
      for (let round = 0; round < ROUNDS; round++) {
        for (const key of roundKeys('Backspace')) {
          await page.keyboard.press(key);
          await sleep(PACE_MS);
        }
      }
      await sleep(500);
      report(`Chromium, ${sizeName(bytes)}`, await page.evaluate(() => window.__findLatencies));
      await page.close();
    }
  } finally {
    await browser.close();
    await new Promise((resolve) => server.httpServer.close(resolve));
    rmSync(outDir, { recursive: true, force: true });
  }
}

async function benchShell(documents) {
  const { launchQuillbay, makeHome, waitFor } = await import('../tests/e2e/harness.mjs');
  const { By, Key } = fromWeb('selenium-webdriver');
  for (const { bytes, text } of documents) {
    // The document is a file given on the command line, opened as the program opens any file.
    const home = makeHome();
    const file = join(home.work, 'bench.md');
    writeFileSync(file, text);
    const app = await launchQuillbay({ dirs: home, files: [file] });
    try {
      const { driver } = app;
      // the page may not have mounted its application yet
      await waitFor(() => driver.executeScript(`return document.querySelector('#app')?.__vue_app__ !== undefined && ${STORE}.content.length === arguments[0]`, text.length), {
        what: 'the document in the store',
        timeoutMs: 60000,
      });
      await driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; ${PREVIEW_SETTLED}`);
      await driver.findElement(By.css(FIND_BUTTON)).click();
      const field = await waitFor(() => driver.findElement(By.css(QUERY_FIELD)).catch(() => null), { what: 'the find bar' });
      await driver.executeScript(PROBE, QUERY_FIELD);
      for (let round = 0; round < ROUNDS; round++) {
        for (const key of roundKeys(Key.BACK_SPACE)) {
          await field.sendKeys(key);
          await sleep(PACE_MS);
        }
      }
      await sleep(500);
      report(`Quillbay (WebKitGTK), ${sizeName(bytes)}`, await driver.executeScript('return window.__findLatencies'));
    } finally {
      await app.close();
      rmSync(home.root, { recursive: true, force: true });
    }
  }
}

const documents = SIZES.map((bytes) => ({ bytes, text: generateMarkdown({ bytes }) }));
console.log(`find bar latency, keystroke in the query field to the next frame, split layout, the generated ${documents.map((d) => sizeName(d.bytes)).join(' and ')} documents`);
const only = process.env.ONLY; // "chromium" or "shell" runs one side alone
if (only !== 'shell') await benchChromium(documents);
if (only !== 'chromium') {
  if (process.env.QUILLBAY_BIN) await benchShell(documents);
  else console.log('  Quillbay: skipped (set QUILLBAY_BIN to the test build)');
}
