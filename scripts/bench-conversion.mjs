// HTML-to-Markdown benchmark (not a test), in Chromium on the Markdown engine's test page: writing
// the live preview back with one touched block on the generated 1 MB document (the preview's 16 ms
// commit goal rests on it), and importing a 1 MB HTML page. RUNS sets the runs per figure (default 9).
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { generateMarkdown } from './lib/markdownCorpus.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const fromWeb = createRequire(join(root, 'web/package.json'));
const { build, preview } = await import(pathToFileURL(fromWeb.resolve('vite')).href);
const vue = (await import(pathToFileURL(fromWeb.resolve('@vitejs/plugin-vue')).href)).default;
const { chromium } = fromWeb('playwright-core');

const RUNS = Number(process.env.RUNS ?? 9);
const PAGE_BYTES = 1_000_000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const summary = (values) => `median ${median(values).toFixed(1)} ms, min ${Math.min(...values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms (n=${values.length})`;

const outDir = mkdtempSync(join(tmpdir(), 'quillbay-bench-conversion-'));
const pageRoot = join(root, 'web/tests/browser/markdown-page');
await build({ root: pageRoot, configFile: false, base: './', plugins: [vue()], logLevel: 'error', build: { outDir, emptyOutDir: true } });
const server = await preview({ root: pageRoot, configFile: false, logLevel: 'error', build: { outDir }, preview: { host: '127.0.0.1', port: 0 } });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-dev-shm-usage'] });
try {
  const page = await browser.newPage();
  await page.goto(server.resolvedUrls.local[0]);
  await page.waitForFunction(() => window.markdownHarness !== undefined);
  const document1mb = generateMarkdown({ bytes: 1_000_000 });

  const commit = await page.evaluate(
    async ([text, runs]) => {
      const { renderBlocks, captureBlockHtml, assignHeadingIds, serializePreview } = window.markdownHarness;
      const article = document.createElement('article');
      document.body.append(article);
      const { html, blocks } = await renderBlocks(text, null);
      article.innerHTML = html;
      assignHeadingIds(article);
      captureBlockHtml(article, blocks);
      const touched = article.children[Math.floor(article.children.length / 2)];
      const paragraph = touched.querySelector('p') ?? touched;
      const times = [];
      for (let run = 0; run < runs; run++) {
        paragraph.append(document.createTextNode('x'));
        const start = performance.now();
        serializePreview(article, blocks);
        times.push(performance.now() - start);
      }
      return { times, blocks: blocks.length };
    },
    [document1mb, RUNS],
  );
  console.log(`serializePreview, one touched block of ${commit.blocks.toLocaleString('en')} (generated 1 MB document): ${summary(commit.times)}`);

  const imported = await page.evaluate(
    async ([text, bytes, runs]) => {
      const { renderMarkdown, htmlFileToMarkdown } = window.markdownHarness;
      // A page of rendered Markdown, cut at a block so that it holds about `bytes` UTF-8 bytes.
      const body = document.createElement('div');
      body.innerHTML = await renderMarkdown(text, null);
      let html = '';
      for (const element of Array.from(body.children)) {
        if (html.length >= bytes) break;
        html += element.outerHTML;
      }
      const file = new TextEncoder().encode(`<!doctype html><html><head><meta charset="utf-8"><title>Page</title></head><body>${html}</body></html>`);
      const times = [];
      for (let run = 0; run < runs; run++) {
        const start = performance.now();
        htmlFileToMarkdown(file);
        times.push(performance.now() - start);
      }
      return { times, size: file.length };
    },
    [document1mb, PAGE_BYTES, RUNS],
  );
  console.log(`import of a ${(imported.size / 1e6).toFixed(2)} MB HTML page (decode, sanitise, convert): ${summary(imported.times)}`);
} finally {
  await browser.close();
  await new Promise((resolve) => server.httpServer.close(resolve));
  rmSync(outDir, { recursive: true, force: true });
}
