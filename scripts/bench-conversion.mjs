// HTML-to-Markdown benchmark (not a test), in Chromium on the Markdown engine's test page: writing
// the live preview back with one touched block on the generated 1 MB document (the preview's 16 ms
// commit goal rests on it), and importing a 1 MB HTML page. RUNS sets the runs per figure (default 9).
import { generateMarkdown } from './lib/markdownCorpus.mjs';
import { median, openMarkdownPage } from './lib/markdownBenchPage.mjs';

const RUNS = Number(process.env.RUNS ?? 9);
const PAGE_BYTES = 1_000_000;

const summary = (values) => `median ${median(values).toFixed(1)} ms, min ${Math.min(...values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms (n=${values.length})`;

const { page, close } = await openMarkdownPage();
try {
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
  // The first write-back after a render compares every wrapper; later ones only those a change reached.
  const [first, ...later] = commit.times;
  console.log(`serializePreview, one touched block of ${commit.blocks.toLocaleString('en')} (generated 1 MB document): first after the render ${first.toFixed(1)} ms, then ${summary(later)}`);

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
  await close();
}
