// Export benchmark (not a test): the shared generated document at 100 KB and 1 MB (SIZES=1000000 picks
// sizes in bytes), each in a program of its own, exported in every file format (FORMATS=pdf,png picks
// some) through the real program's export dialog. Per format: the time from pressing Export to
// "导出完成", the peak memory (PSS) of all Quillbay processes meanwhile (and before), the longest task
// of the page's main thread (the largest gap between ticks of a 20 ms timer, less the 20 ms; WebKit
// reports no long tasks itself), the file's size, and for the PDF its pages and blank pages.
// LIMIT_S bounds each format (default 900 s), LIMIT_MB its memory (default 6000: the run stops past it).
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { memoryKb, processTree, waitFor } from '../tests/e2e/harness.mjs';
import { pageInk, pdfPages, startExporting } from '../tests/e2e/exporting.mjs';
import { generateMarkdown } from './lib/markdownCorpus.mjs';

const SIZES = (process.env.SIZES ?? '100000,1000000').split(',').map(Number);
const LIMIT_MS = Number(process.env.LIMIT_S ?? 900) * 1000;
const LIMIT_KB = Number(process.env.LIMIT_MB ?? 6000) * 1024;
const ALL_FORMATS = [
  ['md', 'Markdown (.md)'],
  ['html', 'HTML (.html)'],
  ['doc', 'Word (.doc)'],
  ['pdf', 'PDF（图片版）'],
  ['png', '图片 (.png)'],
];
const FORMATS = process.env.FORMATS
  ? ALL_FORMATS.filter(([extension]) => process.env.FORMATS.split(',').includes(extension))
  : ALL_FORMATS;

for (const bytes of SIZES) await benchSize(bytes);

async function benchSize(bytes) {
  const session = await startExporting({ 'bench.md': generateMarkdown({ bytes }) });
  console.log(`export benchmark, the generated ${(bytes / 1_000_000).toFixed(2)} MB document, in the real program`);
  try {
    for (const [extension, format] of FORMATS) {
      const path = join(session.out, `bench.${extension}`);
      await waitFor(async () => (await session.messages()).length === 0, { what: 'the messages to fade', timeoutMs: 20000 });
      await session.choose(format, extension === 'png' ? '长图自适应' : undefined);
      session.answerDialogs({ path });
      await session.app.driver.executeScript(`
        window.benchStall = 0;
        let last = performance.now();
        clearInterval(window.benchTimer);
        window.benchTimer = setInterval(() => {
          const now = performance.now();
          window.benchStall = Math.max(window.benchStall, now - last - 20);
          last = now;
        }, 20);`);
      const startKb = memoryKb(processTree(session.app.pid));
      let peakKb = startKb;
      const sampler = setInterval(() => (peakKb = Math.max(peakKb, memoryKb(processTree(session.app.pid)))), 200);
      let started = performance.now();
      let outcome;
      try {
        // Timed from the click: the wait for the dialog to come to rest is no part of the export.
        await session.pressExport();
        started = performance.now();
        outcome = await waitFor(
          async () =>
            peakKb > LIMIT_KB ? 'stopped past the memory limit' : (await session.messages()).find((text) => text.startsWith('导出')),
          { what: `the ${extension} export`, timeoutMs: LIMIT_MS, intervalMs: 200 },
        );
      } catch (error) {
        outcome = `not finished: ${error.message}`;
      } finally {
        clearInterval(sampler);
      }
      const seconds = (performance.now() - started) / 1000;
      // The driver's own scripts run on the main thread too; the stall is read once the export is over.
      const stall = await session.app.driver.executeScript('clearInterval(window.benchTimer); return window.benchStall;');
      let line = `  ${extension}: ${outcome}, ${seconds.toFixed(1)} s, peak PSS ${(peakKb / 1024).toFixed(0)} MB (${(startKb / 1024).toFixed(0)} MB before), longest main-thread task ${stall.toFixed(0)} ms`;
      if (outcome === '导出完成') {
        line += `, ${(statSync(path).size / 1_000_000).toFixed(2)} MB`;
        if (extension === 'pdf') {
          const { pages } = pdfPages(path);
          const blank = pageInk(path, session.dirs.root).filter((grey) => grey === 255).length;
          line += `, ${pages} pages, ${blank} blank`;
        }
      }
      console.log(line);
      if (!outcome.startsWith('导出完成')) {
        // A format that did not finish leaves the dialog busy; the others cannot run after it.
        break;
      }
    }
  } finally {
    await session.close();
  }
}
