// Block benchmark (not a test): `renderBlocks` of the shared generated document with an empty cache,
// again after one character typed in the middle of a paragraph (the previous blocks with their
// html given), the same with one reference definition added (every block rendered), and
// `extractOutline`; in Chromium on the test page. In the real program: a keystroke until the
// preview shows it, less the 100 ms wait, and the memory of the process tree with 5 MB shown in the
// split layout. Set QUILLBAY_BIN to include the program.
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { generateMarkdown } from './lib/markdownCorpus.mjs';
import { median, ms, openMarkdownPage, STORE } from './lib/markdownBenchPage.mjs';

const SIZES = (process.env.MB ?? '1,5').split(',').map((mb) => Number(mb) * 1_000_000); // MB=1 runs one size
const RUNS = Number(process.env.RUNS ?? 11);
const sleep = (time) => new Promise((resolve) => setTimeout(resolve, time));

/** Where a character typed in the middle of the document lands: inside the middle paragraph's words. */
function middleOfParagraph(text) {
  const at = text.indexOf('\n\nquill ', text.length / 2);
  const start = at >= 0 ? at : text.indexOf('\n\n', text.length / 2);
  return start + 4;
}

async function benchChromium() {
  const { page, close } = await openMarkdownPage();
  try {
    await page.evaluate(() => window.markdownHarness.renderMarkdown('$x$', null));
    for (const bytes of SIZES) {
      const text = generateMarkdown({ bytes });
      const figures = await page.evaluate(
        async ([markdown, offset, runs]) => {
          const h = window.markdownHarness;
          const timed = async (work) => {
            const start = performance.now();
            const result = await work();
            return [performance.now() - start, result];
          };
          const [first, firstResult] = await timed(() => h.renderBlocks(markdown, null));
          let blocks = firstResult.blocks;
          const typed = [];
          let current = markdown;
          for (let run = 0; run < runs; run++) {
            current = current.slice(0, offset) + 'x' + current.slice(offset);
            const [time, result] = await timed(() => h.renderBlocks(current, null, blocks));
            typed.push(time);
            blocks = result.blocks;
          }
          const withDefinition = `${current}\n\n[ref]: https://example.com\n`;
          await h.renderBlocks(withDefinition, null, blocks);
          const defined = [];
          for (let run = 0; run < 3; run++) {
            const next = withDefinition.slice(0, offset) + 'y' + withDefinition.slice(offset);
            defined.push((await timed(() => h.renderBlocks(next, null, blocks)))[0]);
          }
          const [outlineFirst] = await timed(() => h.extractOutline(markdown + '\n'));
          const outline = [];
          for (let run = 0; run < runs; run++) {
            current = current.slice(0, offset) + 'z' + current.slice(offset);
            outline.push((await timed(() => h.extractOutline(current)))[0]);
          }
          const sorted = (values) => [...values].sort((a, b) => a - b);
          const mid = (values) => sorted(values)[Math.floor(values.length / 2)];
          return { first, typed: mid(typed), defined: mid(defined), outlineFirst, outline: mid(outline), count: blocks.length };
        },
        [text, middleOfParagraph(text), RUNS],
      );
      console.log(
        `  Chromium, ${bytes / 1e6} MB (${figures.count} blocks): first renderBlocks ${ms(figures.first)}; after one typed character ${ms(figures.typed)}; ` +
          `with a reference definition ${ms(figures.defined)}; extractOutline ${ms(figures.outlineFirst)} first, ${ms(figures.outline)} after a typed character (medians)`,
      );
    }
  } finally {
    await close();
  }
}

async function benchShell() {
  const { launchQuillbay, makeHome, memoryKb, processTree, waitFor } = await import('../tests/e2e/harness.mjs');
  for (const bytes of SIZES) {
    const text = generateMarkdown({ bytes });
    const home = makeHome();
    const file = join(home.work, 'bench.md');
    writeFileSync(file, text);
    const app = await launchQuillbay({ dirs: home, files: [file] });
    try {
      const { driver } = app;
      await driver.manage().setTimeouts({ script: 600_000 });
      await waitFor(
        // The whole document in: no wrapper left empty for a later slice, every diagram drawn.
        () => driver.executeScript("return document.querySelectorAll('.markdown-body .mermaid svg').length === document.querySelectorAll('.markdown-body .mermaid').length && document.querySelectorAll('.markdown-body [data-quillbay-block]').length > 100 && document.querySelector('.markdown-body [data-quillbay-block]:empty') === null"),
        { what: 'the rendered document', timeoutMs: 600_000 },
      );
      await sleep(2000);
      const pss = memoryKb(processTree(app.pid)) / 1024;
      const offset = middleOfParagraph(text.replace(/\r\n?/g, '\n'));
      const latencies = [];
      for (let run = 0; run < RUNS; run++) {
        latencies.push(
          await driver.executeAsyncScript(
            `const done = arguments[arguments.length - 1];
             const editor = ${STORE};
             const marker = 'q' + arguments[1];
             const start = performance.now();
             editor.updateContent(editor.content.slice(0, arguments[0]) + marker + editor.content.slice(arguments[0]), true);
             const article = document.querySelector('.markdown-body');
             const frame = () => requestAnimationFrame(() => {
               if (article.textContent.includes(marker)) done(performance.now() - start - 100);
               else frame();
             });
             frame();`,
            offset,
            `${run}w`,
          ),
        );
        await sleep(300);
      }
      console.log(`  Quillbay (WebKitGTK), ${bytes / 1e6} MB in the split layout: a keystroke to the preview updated, less the 100 ms wait, ${ms(median(latencies))} (median of ${RUNS}); PSS of the process tree ${pss.toFixed(0)} MB`);
    } finally {
      await app.close();
      rmSync(home.root, { recursive: true, force: true });
    }
  }
}

console.log('source-line blocks of the shared generated document');
const only = process.env.ONLY; // "chromium" or "shell" runs one side alone
if (only !== 'shell') await benchChromium();
if (only !== 'chromium') {
  if (process.env.QUILLBAY_BIN) await benchShell();
  else console.log('  Quillbay: skipped (set QUILLBAY_BIN to the test build)');
}
