// Find benchmark (not a test): findMatches and replaceAllMatches over the shared generated 1 MB and
// 5 MB documents in Node, and findRangesInDom over the same documents rendered into a page in
// Chromium, for a frequent word and a single letter. The growth from 1 MB to 5 MB should stay linear
// (about five times, at most about six). RUNS sets the timed runs per figure, after one untimed (default 7; the median is shown).
// The page is the document rendered by the interface's own renderMarkdown (formulas typeset,
// diagrams left undrawn, as before mermaid runs).
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { generateMarkdown } from './lib/markdownCorpus.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const fromWeb = createRequire(join(root, 'web/package.json'));
const { build, preview } = await import(pathToFileURL(fromWeb.resolve('vite')).href);
const { chromium } = fromWeb('playwright-core');

const SIZES = [1_000_000, 5_000_000];
const QUERIES = ['render', 'e'];
const RUNS = Number(process.env.RUNS ?? 7);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const label = (bytes) => `${bytes / 1_000_000} MB`;
const count = (value) => value.toLocaleString('en');

/** Prints one figure per size and the 5 MB / 1 MB ratio. */
function report(what, query, figures) {
  const cells = figures.map(({ bytes, ms, matches }) => `${label(bytes)} ${ms.toFixed(1)} ms (${count(matches)} matches)`);
  const ratio = figures.at(-1).ms / figures[0].ms;
  console.log(`  ${what} '${query}': ${cells.join(', ')}; 5 MB / 1 MB = ${ratio.toFixed(1)}`);
}

const documents = SIZES.map((bytes) => ({ bytes, text: generateMarkdown({ bytes }) }));
console.log(`find benchmark, generated documents of ${documents.map((d) => `${label(d.bytes)} (${count(d.text.length)} UTF-16 units)`).join(' and ')}, median of ${RUNS} runs`);

const work = mkdtempSync(join(tmpdir(), 'quillbay-bench-find-'));
try {
  // The helpers are TypeScript: bundle the find module once for Node.
  const findOut = join(work, 'find');
  await build({
    root: join(root, 'web'),
    configFile: false,
    logLevel: 'error',
    build: {
      outDir: findOut,
      emptyOutDir: true,
      minify: false,
      lib: { entry: join(root, 'web/markdown/find.ts'), formats: ['es'], fileName: () => 'find.js' },
    },
  });
  const { findMatches, replaceAllMatches } = await import(pathToFileURL(join(findOut, 'find.js')).href);

  const timeInNode = (run) => {
    let result = run(); // warm-up, untimed
    const times = [];
    for (let i = 0; i < RUNS; i++) {
      const start = performance.now();
      result = run();
      times.push(performance.now() - start);
    }
    return { ms: median(times), result };
  };

  console.log('Node:');
  for (const query of QUERIES) {
    report('findMatches', query, documents.map(({ bytes, text }) => {
      const { ms, result } = timeInNode(() => findMatches(text, query));
      return { bytes, ms, matches: result.length };
    }));
    report('replaceAllMatches', query, documents.map(({ bytes, text }) => {
      const { ms } = timeInNode(() => replaceAllMatches(text, query, '<$&>'));
      return { bytes, ms, matches: findMatches(text, query).length };
    }));
  }

  const pageRoot = join(root, 'web/tests/browser/find-table-page');
  const pageOut = join(work, 'page');
  await build({ root: pageRoot, configFile: false, base: './', logLevel: 'error', build: { outDir: pageOut, emptyOutDir: true } });
  const server = await preview({ root: pageRoot, configFile: false, logLevel: 'error', build: { outDir: pageOut }, preview: { host: '127.0.0.1', port: 0 } });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-dev-shm-usage'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    await page.goto(server.resolvedUrls.local[0]);
    await page.waitForFunction(() => window.findTableHarness !== undefined);
    const figures = new Map(QUERIES.map((query) => [query, []]));
    const pages = [];
    for (const { bytes, text } of documents) {
      const nodes = await page.evaluate(async (markdown) => {
        const { root: article, render } = window.findTableHarness;
        await render(markdown);
        const walker = document.createTreeWalker(article, NodeFilter.SHOW_TEXT);
        let total = 0;
        while (walker.nextNode()) total += 1;
        return total;
      }, text);
      pages.push(`${label(bytes)} ${count(nodes)} text nodes`);
      for (const query of QUERIES) {
        const measured = await page.evaluate(([q, runs]) => {
          const { root: article, find } = window.findTableHarness;
          const times = [];
          let matches = find.findRangesInDom(article, q).length; // warm-up, untimed
          for (let i = 0; i < runs; i++) {
            const start = performance.now();
            const ranges = find.findRangesInDom(article, q);
            times.push(performance.now() - start);
            matches = ranges.length;
            for (const range of ranges) range.detach();
          }
          return { times, matches };
        }, [query, RUNS]);
        figures.get(query).push({ bytes, ms: median(measured.times), matches: measured.matches });
      }
    }
    console.log(`Chromium, rendered pages (${pages.join(', ')}):`);
    for (const query of QUERIES) report('findRangesInDom', query, figures.get(query));
  } finally {
    await browser.close();
    await new Promise((resolve) => server.httpServer.close(resolve));
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
