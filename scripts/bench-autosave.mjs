// Autosave benchmark (not a test): in the real program, the time from the last key to the save
// indicator's "已自动保存" (the 350 ms pause included) and the bytes that cross the bridge per
// autosave, for a 1 MB and a 10 MB document. Needs QUILLBAY_BIN (the test build); RUNS sets the
// autosaves timed per size (default 5).
import { rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { generateMarkdown } from './lib/markdownCorpus.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const { By } = createRequire(join(root, 'web/package.json'))('selenium-webdriver');
const { launchQuillbay, makeHome, waitFor } = await import('../tests/e2e/harness.mjs');
const { callPane, SOURCE_INPUT, sourceText } = await import('../tests/e2e/sourceEditor.mjs');

const RUNS = Number(process.env.RUNS ?? 5);
const SIZES = [1_000_000, 10_000_000];
const SAVED = '已自动保存';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Installed in the page: the time from a key to the indicator's next change to "saved", once it has
// shown something else in between.
const probe = `
  window.__autosave = { start: 0, left: false, took: [] };
  const indicator = () => document.querySelector('.save-state')?.textContent ?? '';
  document.addEventListener('keydown', () => {
    window.__autosave.start = performance.now();
    window.__autosave.left = false;
  }, true);
  new MutationObserver(() => {
    const state = window.__autosave;
    if (!state.start) return;
    if (!indicator().includes('${SAVED}')) state.left = true;
    else if (state.left) {
      state.took.push(performance.now() - state.start);
      state.start = 0;
    }
  }).observe(document.body, { subtree: true, childList: true, characterData: true });`;

// Counts the bytes of every bridge call: request bodies and byte answers, by command.
const counter = `
  window.__bridgeBytes = {};
  const plainFetch = window.fetch;
  window.fetch = async (url, init) => {
    const command = decodeURIComponent(String(url).replace('ipc://localhost/', ''));
    const entry = (window.__bridgeBytes[command] ??= { calls: 0, sent: 0, received: 0 });
    entry.calls += 1;
    entry.sent += init?.body?.byteLength ?? (typeof init?.body === 'string' ? init.body.length : 0);
    const response = await plainFetch(url, init);
    if (response.headers.get('Quillbay-Answer') === 'bytes') entry.received += (await response.clone().arrayBuffer()).byteLength;
    return response;
  };`;

async function typeAndWaitForSave(driver, area) {
  const before = await driver.executeScript('return window.__autosave.took.length');
  await area.sendKeys('x');
  await waitFor(() => driver.executeScript('return window.__autosave.took.length > arguments[0]', before), {
    what: 'the autosave',
    timeoutMs: 60000,
    intervalMs: 20,
  });
}

async function benchSize(bytes) {
  const home = makeHome();
  const file = join(home.work, 'bench.md');
  const text = generateMarkdown({ bytes });
  writeFileSync(file, text);
  const app = await launchQuillbay({ dirs: home, files: [file] });
  try {
    const { driver } = app;
    await waitFor(
      async () => (await sourceText(driver))?.startsWith(text.slice(0, text.indexOf('\n'))),
      { what: 'the document in the source editor', timeoutMs: 120000 },
    );
    const area = await driver.findElement(By.css(SOURCE_INPUT));
    await callPane(driver, 'selectRange', 0, 0);
    await driver.executeScript(probe);
    await typeAndWaitForSave(driver, area); // the first write also warms the caches
    await driver.executeScript('window.__autosave.took = []');
    for (let run = 0; run < RUNS; run++) await typeAndWaitForSave(driver, area);
    const took = await driver.executeScript('return window.__autosave.took');

    // The poller reads the file every 2200 ms on its own; the autosave with the fewest bytes of
    // three is taken as one without a poll inside.
    await driver.executeScript(counter);
    let fewest;
    for (let run = 0; run < 3; run++) {
      await driver.executeScript('window.__bridgeBytes = {}');
      await typeAndWaitForSave(driver, area);
      const fileCalls = Object.entries(await driver.executeScript('return window.__bridgeBytes')).filter(([command]) =>
        command.startsWith('plugin:fs|'),
      );
      const total = fileCalls.reduce((sum, [, entry]) => sum + entry.sent + entry.received, 0);
      if (!fewest || total < fewest.total) fewest = { total, fileCalls };
    }
    const { total, fileCalls } = fewest;
    const detail = fileCalls.map(([command, entry]) => `${command} ×${entry.calls}: ${(entry.sent + entry.received).toLocaleString('en')} B`);
    console.log(
      `  ${(bytes / 1e6).toFixed(0)} MB: key to "${SAVED}" median ${median(took).toFixed(0)} ms (runs: ${took.map((v) => v.toFixed(0)).join(', ')}; 350 ms of it is the pause), ` +
        `bridge bytes per autosave ${total.toLocaleString('en')} (${detail.join('; ')})`,
    );
  } finally {
    await app.close();
    rmSync(home.root, { recursive: true, force: true });
  }
}

if (!process.env.QUILLBAY_BIN) {
  console.log('autosave: skipped (set QUILLBAY_BIN to the test build)');
} else {
  console.log(`autosave of a generated document in the real program, ${RUNS} autosaves per size`);
  for (const bytes of SIZES) await benchSize(bytes);
}
