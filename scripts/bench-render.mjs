// Rendering benchmark (not a test): `renderMarkdown` of the shared generated document alone, and
// the read-only preview until it has laid the document out, with mermaid's drawing apart; in
// Chromium on the test page and in the real program, where the longest time between two frames
// (the page held) is reported too. Set QUILLBAY_BIN to include the program; MB picks the sizes.
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { generateMarkdown } from './lib/markdownCorpus.mjs';
import { median, ms, openMarkdownPage, STORE } from './lib/markdownBenchPage.mjs';

const SIZES = (process.env.MB ?? '1,5').split(',').map((mb) => Number(mb) * 1_000_000); // MB=1 runs one size
const RUNS = Number(process.env.RUNS ?? 5);
const sleep = (time) => new Promise((resolve) => setTimeout(resolve, time));

// In the page: shows the text in the preview and times, from the render's start (after its 100 ms
// wait), the frame in which its blocks are laid out and the end of the render (diagrams drawn).
const SHOW_AND_TIME = `async (text) => {
  const h = window.markdownHarness;
  h.show('');
  await new Promise((resolve) => setTimeout(resolve, 300));
  const before = h.renders;
  const started = performance.now() + 100;
  h.show(text);
  let laidOut = 0;
  for (;;) {
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const article = document.querySelector('.markdown-body');
    if (!laidOut && article.childElementCount > 0) {
      void article.scrollHeight;
      laidOut = performance.now();
    }
    if (h.renders > before) return { laidOut: laidOut - started, rendered: performance.now() - started };
  }
}`;

async function benchChromium() {
  const { page, close } = await openMarkdownPage();
  try {
    await page.evaluate(() => window.markdownHarness.renderMarkdown('$x$', null)); // loads KaTeX once
    for (const bytes of SIZES) {
      const text = generateMarkdown({ bytes });
      const timing = await page.evaluate(async ([markdown, runs]) => {
        const times = [];
        let formulas = 0;
        for (let run = 0; run < runs; run++) {
          const start = performance.now();
          const html = await window.markdownHarness.renderMarkdown(markdown, null);
          times.push(performance.now() - start);
          formulas = html.split('data-quillbay-type="math-inline"').length - 1;
        }
        return { times, formulas };
      }, [text, RUNS]);
      const shown = [];
      for (let run = 0; run < Math.min(RUNS, 3); run++) shown.push(await page.evaluate(`(${SHOW_AND_TIME})(${JSON.stringify(text)})`));
      console.log(`  Chromium, ${bytes / 1e6} MB (${timing.formulas} inline formulas): renderMarkdown ${ms(median(timing.times))}; preview laid out ${ms(median(shown.map((s) => s.laidOut)))}, with diagrams drawn ${ms(median(shown.map((s) => s.rendered)))} (medians)`);
    }
  } finally {
    await close();
  }
}

async function benchShell() {
  const { launchQuillbay, makeHome, waitFor } = await import('../tests/e2e/harness.mjs');
  const home = makeHome();
  const file = join(home.work, 'small.md');
  writeFileSync(file, '# start\n\n$x$\n');
  const app = await launchQuillbay({ dirs: home, files: [file] });
  try {
    const { driver } = app;
    await driver.manage().setTimeouts({ script: 600_000 });
    // Start-up ends by closing its untitled tab once the file is open: a new tab before that may be
    // the one it closes, and the runs would time the small file's preview.
    await waitFor(
      () =>
        driver.executeScript(`return document.querySelector('.markdown-body .katex') !== null
          && [...document.querySelectorAll('.document-tab .tab-main span')].map((label) => label.textContent).join() === 'small.md'`),
      { what: 'the start-up to end with the small file alone in its tab', timeoutMs: 60000 },
    );
    for (const bytes of SIZES) {
      const text = generateMarkdown({ bytes });
      const runs = [];
      for (let run = 0; run < Math.min(RUNS, 3); run++) {
        // A new tab gets a new preview, which renders at once when it mounts.
        runs.push(
          await driver.executeAsyncScript(
            `const done = arguments[arguments.length - 1];
             const editor = ${STORE};
             const start = performance.now();
             editor.newDocument();
             editor.tabs[editor.tabs.length - 1].content = arguments[0];
             let laidOut = 0;
             let last = start;
             let held = 0;
             const frame = () => requestAnimationFrame(() => {
               const now = performance.now();
               held = Math.max(held, now - last);
               last = now;
               const article = document.querySelector('.markdown-body');
               const blocks = article ? article.childElementCount : 0;
               if (!laidOut && blocks > 0) { void article.scrollHeight; laidOut = performance.now() - start; }
               // Blocks still to come in a later slice have an empty wrapper.
               const whole = blocks > 0 && article.querySelector('[data-quillbay-block]:empty') === null;
               const diagrams = article ? article.querySelectorAll('.mermaid').length : 0;
               const drawn = article ? article.querySelectorAll('.mermaid svg').length : 0;
               if (laidOut && whole && drawn === diagrams) done({ laidOut, drawn: performance.now() - start, held });
               else frame();
             });
             frame();`,
            text,
          ),
        );
        await driver.executeScript(`const editor = ${STORE}; editor.closeDocument(editor.activeTabId);`);
        await sleep(500);
      }
      console.log(`  Quillbay (WebKitGTK), ${bytes / 1e6} MB in a new tab: preview laid out ${ms(median(runs.map((r) => r.laidOut)))}, the whole document in with diagrams drawn ${ms(median(runs.map((r) => r.drawn)))}, longest frame ${ms(median(runs.map((r) => r.held)))} (medians)`);
    }
  } finally {
    await app.close();
    rmSync(home.root, { recursive: true, force: true });
  }
}

console.log(`rendering the shared generated document, ${RUNS} runs`);
const only = process.env.ONLY; // "chromium" or "shell" runs one side alone
if (only !== 'shell') await benchChromium();
if (only !== 'chromium') {
  if (process.env.QUILLBAY_BIN) await benchShell();
  else console.log('  Quillbay: skipped (set QUILLBAY_BIN to the test build)');
}
