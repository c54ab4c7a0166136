// Two exports past the ordinary: a PNG taller than WebKit's largest canvas comes out whole, and hostile
// Markdown exported as HTML runs nothing and calls nowhere when opened and clicked through in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { startExporting, launchChromium, openInChromium, scanPng } from './exporting.mjs';

// Taller than WebKit's largest canvas at pixel ratio 2 (74,565 CSS px at 900 px wide).
const LONG =
  Array.from(
    { length: 700 },
    (_, index) => `## 第 ${index} 节\n\n这一段有中文和 Latin text，长到足以折行，一段接一段地把文章拉长。Line ${index} goes on.\n`,
  ).join('\n') + '\n## 最后一节 The end\n';

/** Every way a document might make the exported page call `origin`. */
const hostile = (origin) =>
  [
    '# Hostile',
    '',
    `<script>fetch('${origin}/script')</script>`,
    '',
    `<img src="dot.png" alt="dot" onerror="fetch('${origin}/onerror')" onload="fetch('${origin}/imgload')">`,
    '',
    `<svg onload="fetch('${origin}/onload')"><circle r="4"/></svg>`,
    '',
    `<iframe src="${origin}/frame"></iframe>`,
    '',
    `[a javascript link](javascript:fetch('${origin}/link'))`,
    '',
    `<a href="javascript:fetch('${origin}/anchor')">an anchor</a>`,
    '',
    '```mermaid',
    'graph TD',
    '  A[click me] --> B',
    `  click A "javascript:fetch('${origin}/mermaid')"`,
    '```',
    '',
    `$\\href{javascript:fetch('${origin}/katex')}{formula link}$`,
    '',
  ].join('\n');

let server;
let origin;
const requests = [];
let session;
let browser;

before(async () => {
  server = createServer((request, response) => {
    requests.push(request.url);
    // The probe comes from a file page, whose origin is "null".
    response.setHeader('Access-Control-Allow-Origin', '*');
    response.end('');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  [session, browser] = await Promise.all([
    startExporting(
      { 'hostile.md': hostile(origin), 'long.md': LONG },
      { prepare: (work) => execFileSync('convert', ['-size', '4x4', 'xc:red', join(work, 'dot.png')]) },
    ),
    launchChromium(),
  ]);
});

after(async () => {
  await browser?.close();
  await session?.close();
  server?.closeAllConnections();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

test("PNG of an article past WebKit's largest canvas: the full height, inked to its end", async () => {
  const path = await session.exportTo('long.png', '图片 (.png)', '长图自适应', { timeoutMs: 240000 });
  const png = await scanPng(path);
  assert.equal(png.width, 1800);
  assert.ok(png.height > 150_000, `${png.height} rows`);
  assert.equal(png.rows, png.height);
  // Below the last line lies only the article's bottom padding (110 CSS px).
  assert.ok(png.lastInk > png.height - 2 * 200, `last ink at ${png.lastInk} of ${png.height}`);
});

test('hostile Markdown exported as HTML calls nowhere, not even with every link clicked', async () => {
  await session.activate('hostile.md');
  const path = await session.exportTo('hostile.html', 'HTML (.html)');
  const { page, close } = await openInChromium(browser, path, [origin]);
  try {
    await page.waitForLoadState('load');
    const links = await page.locator('a').all();
    assert.ok(links.length >= 1, 'the page has links to click');
    for (const link of links) await link.click({ force: true, timeout: 5000 }).catch(() => undefined);
    for (const clickable of await page.locator('.mermaid .node').all()) await clickable.click({ force: true, timeout: 5000 });
    // Anything the page started has had its turn once a request to the server itself comes back.
    await page.evaluate((address) => fetch(`${address}/probe`).then((r) => r.text()), origin);
    assert.deepEqual(requests, ['/probe']);
    assert.equal(await page.locator('text=formula link').count() > 0, true);
  } finally {
    await close();
  }
});
