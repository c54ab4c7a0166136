// Exporting in the real program: one document with headings, a formula, a diagram, a table and an image
// from its image folder, written in every format through the export dialog; the files are read back
// with poppler, ImageMagick and Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor } from './harness.mjs';
import { launchChromium, openInChromium, pageInk, pdfPages, startExporting } from './exporting.mjs';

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

let session;
let browser;

before(async () => {
  [session, browser] = await Promise.all([
    startExporting(
      { 'report.md': REPORT },
      {
        prepare(work) {
          mkdirSync(join(work, 'report_assets'));
          execFileSync('convert', ['-size', '40x20', 'xc:#2d8a68', join(work, 'report_assets/chart.png')]);
        },
      },
    ),
    launchChromium(),
  ]);
});

after(async () => {
  await browser?.close();
  await session?.close();
});

test('HTML: a self-contained page, math through MathML, the image inlined, the diagram drawn', async () => {
  const path = await session.exportTo('report.html', 'HTML (.html)');
  const { page, close } = await openInChromium(browser, path);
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
  const path = await session.exportTo('report.pdf', 'PDF（图片版）');
  const { pages, a4 } = pdfPages(path);
  assert.ok(a4);
  assert.ok(pages >= 1 && pages <= 3, `${pages} pages`);
  const ink = pageInk(path, session.dirs.root);
  assert.equal(ink.length, pages);
  assert.deepEqual(ink.filter((grey) => grey > 200), []);
  const images = execFileSync('pdfimages', ['-list', path], { encoding: 'utf8' }).trim().split('\n').slice(2);
  assert.equal(images.length, pages);
  for (const line of images) assert.equal(line.split(/\s+/)[4], '1800');
  assert.equal(execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' }).trim(), '');
});

test('PNG: 1,800 px wide at the default, 2160 × 3840 at 9:16', async () => {
  const auto = await session.exportTo('report.png', '图片 (.png)', '长图自适应');
  assert.match(execFileSync('identify', [auto], { encoding: 'utf8' }), / PNG 1800x\d+ /);
  const phone = await session.exportTo('phone.png', '图片 (.png)', '9:16 手机竖屏');
  assert.match(execFileSync('identify', [phone], { encoding: 'utf8' }), / PNG 2160x3840 /);
});

test('DOC holds the text under xmlns:w; MD is the tab\'s bytes; a cancelled save writes nothing', async () => {
  const doc = readFileSync(await session.exportTo('report.doc', 'Word (.doc)'), 'utf8');
  assert.match(doc, /^<html xmlns:w="urn:schemas-microsoft-com:office:word">/);
  assert.ok(doc.includes('苹果 apples'));
  const md = await session.exportTo('report.md', 'Markdown (.md)');
  assert.deepEqual(readFileSync(md), readFileSync(join(session.work, 'report.md')));

  await waitFor(async () => (await session.messages()).length === 0, { what: 'the messages to fade' });
  await session.choose('HTML (.html)');
  session.answerDialogs({ cancel: true });
  await session.watchExportRun();
  await session.pressExport();
  await waitFor(() => session.app.driver.executeScript('return window.exportRunEnded === true'), {
    what: 'the cancelled export to end',
  });
  assert.equal(await session.dialogShown(), true);
  assert.deepEqual(await session.messages(), []);
  assert.deepEqual(readdirSync(session.out).filter((name) => name.endsWith('.html')), ['report.html']);
});
