// Exporting in the real program: one document with headings, a formula, a diagram, a table and an image
// from its image folder, written in every format through the export dialog, with the save dialog
// answered by the test build's dialog script; the files are read back with poppler, ImageMagick and
// Chromium. Printing runs in a launch of its own without the driver (see the last test).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInflate } from 'node:zlib';
import { clickAtRest, launchQuillbay, makeHome, waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webRequire = createRequire(join(here, '../../web/package.json'));
const { chromium } = webRequire('playwright-core');

const REPORT = [
  '# 导出报告 Export report',
  '',
  '## 公式 Formula',
  '',
  '$$E = mc^2$$',
  '',
  '## 图表 Diagram',
  '',
  '```mermaid',
  'graph TD',
  '  A[开始] --> B[结束]',
  '```',
  '',
  '## 表格 Table',
  '',
  '| 名称 | 数量 |',
  '|---|---|',
  '| 苹果 apples | 3 |',
  '',
  '## 图片 Image',
  '',
  '![the chart](report_assets/chart.png)',
  '',
].join('\n');

// Taller than WebKit's largest canvas at pixel ratio 2 (74,565 CSS px at 900 px wide).
const LONG = Array.from(
  { length: 700 },
  (_, index) => `## 第 ${index} 节\n\n这一段有中文和 Latin text，长到足以折行，一段接一段地把文章拉长。Line ${index} goes on.\n`,
).join('\n') + '\n## 最后一节 The end\n';

let app;
let dirs;
let work;
let out;
let answerDialogs;
let browser;

before(async () => {
  dirs = makeHome();
  work = dirs.work;
  out = join(work, 'out');
  mkdirSync(out);
  mkdirSync(join(work, 'report_assets'));
  execFileSync('convert', ['-size', '40x20', 'xc:#2d8a68', join(work, 'report_assets/chart.png')]);
  writeFileSync(join(work, 'report.md'), REPORT);
  writeFileSync(join(work, 'long.md'), LONG);
  const script = join(dirs.root, 'dialog-answers.jsonl');
  writeFileSync(script, '');
  answerDialogs = (...answers) => appendFileSync(script, answers.map((a) => `${JSON.stringify(a)}\n`).join(''));
  [app, browser] = await Promise.all([
    launchQuillbay({ dirs, files: [join(work, 'long.md'), join(work, 'report.md')], extraArgs: [`--dialog-script=${script}`] }),
    chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'] }),
  ]);
  await waitFor(() => activeTabName().then((name) => name === 'report.md'), { what: 'the report tab', timeoutMs: 20000 });
});

after(async () => {
  await browser?.close();
  await app?.close();
  if (dirs) rmSync(dirs.root, { recursive: true, force: true });
});

const activeTabName = () =>
  app.driver.executeScript("return document.querySelector('.document-tab.active .tab-main span')?.textContent ?? null");
const dialogShown = () => app.driver.executeScript("return document.querySelector('.n-card.compact-modal') !== null");
const messages = () =>
  app.driver.executeScript("return [...document.querySelectorAll('.n-message__content')].map((m) => m.textContent)");

async function activate(name) {
  await clickAtRest(app.driver, '.document-tab .tab-main', name);
  await waitFor(() => activeTabName().then((active) => active === name), { what: `the tab ${name}` });
}

/** Opens the export dialog (when closed) and picks the format and, for PNG, the preset. */
async function choose(format, ratio) {
  if (!(await dialogShown())) await clickAtRest(app.driver, '.topbar-actions .wide-action', '导出');
  await waitFor(dialogShown, { what: 'the export dialog', timeoutMs: 20000 });
  await clickAtRest(app.driver, '.compact-modal .form-stack label:nth-of-type(1) .n-base-selection');
  await clickAtRest(app.driver, '.n-base-select-option', format);
  if (ratio) {
    await clickAtRest(app.driver, '.compact-modal .form-stack label:nth-of-type(2) .n-base-selection');
    await clickAtRest(app.driver, '.n-base-select-option', ratio);
  }
}

/** Exports as `format` into `out/name` and waits for the file and "导出完成"; answers the file's path. */
async function exportTo(name, format, ratio, { timeoutMs = 60000 } = {}) {
  const path = join(out, name);
  // The last export's message goes first, so that the next one is this export's.
  await waitFor(async () => (await messages()).length === 0, { what: 'the messages to fade' });
  await choose(format, ratio);
  answerDialogs({ path });
  await clickAtRest(app.driver, '.compact-modal .modal-actions button', '导出');
  const shown = await waitFor(
    async () => {
      const texts = await messages();
      const failed = texts.find((text) => text.startsWith('导出失败'));
      return failed ?? texts.find((text) => text === '导出完成');
    },
    { what: `the ${format} export`, timeoutMs },
  );
  assert.equal(shown, '导出完成');
  assert.equal(await dialogShown(), false);
  assert.ok(existsSync(path), `${path} written`);
  return path;
}

/** Notes in the page when the Export button has been loading and no longer is: one export ran. */
function watchExportRun() {
  return app.driver.executeScript(`
    const button = [...document.querySelectorAll('.compact-modal .modal-actions button')].find((b) => b.textContent.trim() === '导出');
    let loading = false;
    window.exportRunEnded = false;
    new MutationObserver(() => {
      if (button.classList.contains('n-button--loading')) loading = true;
      else if (loading) window.exportRunEnded = true;
    }).observe(button, { attributes: true, attributeFilter: ['class'] });`);
}

/** The PNG's size from its IHDR, and the last image row with ink, read streaming. */
async function scanPng(path) {
  const bytes = readFileSync(path);
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  const idat = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    if (bytes.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(bytes.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const rowBytes = 1 + width * 3;
  let row = 0;
  let offset = 0;
  let inked = false;
  let lastInk = -1;
  const inflate = createInflate();
  await new Promise((resolve, reject) => {
    inflate.on('data', (chunk) => {
      for (const byte of chunk) {
        // Our own rows carry the filter 0: every byte after the first of a row is a channel value.
        if (offset > 0 && byte < 128) inked = true;
        if (++offset === rowBytes) {
          if (inked) lastInk = row;
          row++;
          offset = 0;
          inked = false;
        }
      }
    });
    inflate.on('end', resolve);
    inflate.on('error', reject);
    for (const part of idat) inflate.write(part);
    inflate.end();
  });
  return { width, height, rows: row, lastInk };
}

function pdfPages(path) {
  const info = execFileSync('pdfinfo', [path], { encoding: 'utf8' });
  return { pages: Number(/Pages:\s+(\d+)/.exec(info)[1]), a4: /Page size:\s+595\.\d+ x 841\.\d+ pts \(A4\)/.test(info) };
}

/** Each page's darkest grey at a low resolution. */
function pageInk(path) {
  const prefix = join(dirs.root, 'ink');
  execFileSync('pdftoppm', ['-r', '12', '-gray', path, prefix]);
  return readdirSync(dirs.root)
    .filter((file) => file.startsWith('ink-') && file.endsWith('.pgm'))
    .sort()
    .map((file) => {
      const image = readFileSync(join(dirs.root, file));
      const header = image.toString('latin1', 0, 40).match(/^P5\s+\d+\s+\d+\s+\d+\s/)[0];
      rmSync(join(dirs.root, file));
      return Math.min(...image.subarray(header.length));
    });
}

/** Opens a local file in Chromium with every request but to `allowed` refused. */
async function openInChromium(path, allowed = []) {
  const context = await browser.newContext();
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith('file:') || allowed.some((prefix) => url.startsWith(prefix))) return route.continue();
    return route.abort();
  });
  const page = await context.newPage();
  await page.goto(`file://${path}`);
  return { page, close: () => context.close() };
}

test('HTML: a self-contained page, math through MathML, the image inlined, the diagram drawn', async () => {
  const path = await exportTo('report.html', 'HTML (.html)');
  const { page, close } = await openInChromium(path);
  try {
    const seen = await page.evaluate(async () => {
      await Promise.all([...document.images].map((image) => image.decode().catch(() => undefined)));
      const box = (element) => (element ? element.getBoundingClientRect() : { width: 0, height: 0 });
      return {
        headings: [...document.querySelectorAll('h1, h2')].map((heading) => heading.textContent.trim()),
        math: box(document.querySelector('math')),
        katexHtml: getComputedStyle(document.querySelector('.katex-html')).display,
        images: [...document.images].map((image) => ({ data: image.src.startsWith('data:'), width: image.naturalWidth })),
        diagram: document.querySelector('.mermaid svg') !== null,
        sources: [...document.querySelectorAll('[src]')].map((element) => element.getAttribute('src').slice(0, 5)),
      };
    });
    assert.deepEqual(seen.headings, ['导出报告 Export report', '公式 Formula', '图表 Diagram', '表格 Table', '图片 Image']);
    assert.ok(seen.math.width > 0 && seen.math.height > 0, 'math has a box');
    assert.equal(seen.katexHtml, 'none');
    assert.deepEqual(seen.images, [{ data: true, width: 40 }]);
    assert.equal(seen.diagram, true);
    assert.ok(seen.sources.every((source) => source === 'data:'), seen.sources.join());
  } finally {
    await close();
  }
});

test('PDF: A4 pages, each inked, with page pictures 1,800 px wide and no text', async () => {
  const path = await exportTo('report.pdf', 'PDF（图片版）');
  const { pages, a4 } = pdfPages(path);
  assert.ok(a4);
  assert.ok(pages >= 1 && pages <= 3, `${pages} pages`);
  const ink = pageInk(path);
  assert.equal(ink.length, pages);
  assert.deepEqual(ink.filter((grey) => grey > 200), []);
  const images = execFileSync('pdfimages', ['-list', path], { encoding: 'utf8' }).trim().split('\n').slice(2);
  assert.equal(images.length, pages);
  for (const line of images) assert.equal(line.split(/\s+/)[4], '1800');
  assert.equal(execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' }).trim(), '');
});

test('PNG: 1,800 px wide at the default, 2160 × 3840 at 9:16', async () => {
  const auto = await exportTo('report.png', '图片 (.png)', '长图自适应');
  assert.match(execFileSync('identify', [auto], { encoding: 'utf8' }), / PNG 1800x\d+ /);
  const phone = await exportTo('phone.png', '图片 (.png)', '9:16 手机竖屏');
  assert.match(execFileSync('identify', [phone], { encoding: 'utf8' }), / PNG 2160x3840 /);
});

test('PNG of an article past WebKit\'s largest canvas: the full height, inked to its end', async () => {
  await activate('long.md');
  try {
    const path = await exportTo('long.png', '图片 (.png)', '长图自适应', { timeoutMs: 240000 });
    const png = await scanPng(path);
    assert.equal(png.width, 1800);
    assert.ok(png.height > 150_000, `${png.height} rows`);
    assert.equal(png.rows, png.height);
    // Only the article's bottom padding (110 CSS px) is below the last line.
    assert.ok(png.lastInk > png.height - 2 * 200, `last ink at ${png.lastInk} of ${png.height}`);
  } finally {
    await activate('report.md');
  }
});

test('DOC holds the text under xmlns:w; MD is the tab\'s bytes; a cancelled save writes nothing', async () => {
  const doc = readFileSync(await exportTo('report.doc', 'Word (.doc)'), 'utf8');
  assert.match(doc, /^<html xmlns:w="urn:schemas-microsoft-com:office:word">/);
  assert.ok(doc.includes('苹果 apples'));
  const md = await exportTo('report.md', 'Markdown (.md)');
  assert.deepEqual(readFileSync(md), readFileSync(join(work, 'report.md')));

  await waitFor(async () => (await messages()).length === 0, { what: 'the messages to fade' });
  await choose('HTML (.html)');
  answerDialogs({ cancel: true });
  await watchExportRun();
  await clickAtRest(app.driver, '.compact-modal .modal-actions button', '导出');
  await waitFor(() => app.driver.executeScript('return window.exportRunEnded === true'), { what: 'the cancelled export to end' });
  assert.equal(await dialogShown(), true);
  assert.deepEqual(await messages(), []);
  assert.deepEqual(readdirSync(out).filter((name) => name.endsWith('.html')), ['report.html']);
});
