// Importing in the real program: Word documents and a GBK page, chosen through the test build's
// dialog script, open as unsaved untitled tabs named after them with their Markdown, and the
// sources stay as they were.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchQuillbay, makeHome, waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const fromWeb = createRequire(join(here, '../../web/package.json'));
const { By } = fromWeb('selenium-webdriver');
const { Document, ExternalHyperlink, HeadingLevel, Packer, Paragraph, Table, TableCell, TableRow, TextRun } = fromWeb('docx');

let app;
let answerDialogs;
let work;

before(async () => {
  const dirs = makeHome();
  work = dirs.work;
  const script = join(dirs.root, 'dialog-answers.jsonl');
  writeFileSync(script, '');
  answerDialogs = (...answers) => appendFileSync(script, answers.map((a) => `${JSON.stringify(a)}\n`).join(''));
  app = await launchQuillbay({ dirs, extraArgs: [`--dialog-script=${script}`] });
  await waitFor(() => app.driver.executeScript("return document.querySelector('.app-shell .topbar') !== null"), {
    what: 'the workbench',
    timeoutMs: 20000,
  });
});

after(async () => {
  await app?.close();
  if (app) rmSync(app.dirs.root, { recursive: true, force: true });
});

// The active tab as the store holds it, whichever editor shows it.
const activeTab = () =>
  app.driver.executeScript(`
    const editor = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia.state.value.editor;
    const tab = editor.tabs.find((candidate) => candidate.id === editor.activeTabId);
    return { count: editor.tabs.length, filename: tab.filename, filePath: tab.filePath, content: tab.content, lastDiskContent: tab.lastDiskContent };`);

async function importFile(path) {
  const tabsBefore = (await activeTab()).count;
  answerDialogs({ path });
  await (await app.driver.findElement(By.xpath("//button[contains(@class,'wide-action')][normalize-space()='导入']"))).click();
  return waitFor(async () => {
    const tab = await activeTab();
    return tab.count === tabsBefore + 1 && tab.content !== '' && tab;
  }, { what: `the import of ${path}`, timeoutMs: 20000 });
}

test('a Word document opens as an unsaved untitled tab named after it, with its Markdown', async () => {
  const source = join(work, 'Quarterly Report.docx');
  const document = new Document({
    sections: [
      {
        children: [
          new Paragraph({ text: '季度报告', heading: HeadingLevel.HEADING_1 }),
          new Paragraph({ children: [new TextRun({ text: 'bold', bold: true }), new TextRun(' and $5')] }),
        ],
      },
    ],
  });
  const bytes = await Packer.toBuffer(document);
  writeFileSync(source, bytes);
  const tab = await importFile(source);
  assert.deepEqual(tab, {
    count: tab.count,
    filename: 'Quarterly Report.md',
    filePath: null,
    content: '# 季度报告\n\n**bold** and \\$5',
    lastDiskContent: '',
  });
  assert.deepEqual(readFileSync(source), bytes);
});

test('a GBK page is read in the character set it declares, its head left out', async () => {
  const source = join(work, 'gbk.page.html');
  const bytes = Buffer.concat([
    Buffer.from('<html><head><meta charset="gb2312"><title>Title</title></head><body><p>'),
    Buffer.from([0xc4, 0xe3, 0xba, 0xc3]),
    Buffer.from('</p></body></html>'),
  ]);
  writeFileSync(source, bytes);
  const tab = await importFile(source);
  assert.equal(tab.filename, 'gbk.page.md');
  assert.equal(tab.content, '你好');
  assert.deepEqual(readFileSync(source), bytes);
});

test('a hostile page shows in the preview as text, and none of its handlers or scripts runs', async () => {
  const { driver } = app;
  const source = join(work, 'hostile.html');
  writeFileSync(
    source,
    `<html><head><title>Hostile</title><script>window.hostileFlag = 'head'</script></head>
<body onload="window.hostileFlag = 'load'">
<p onclick="window.hostileFlag = 'click'">Hello <a href="javascript:window.hostileFlag = 'link'">there</a></p>
<script>window.hostileFlag = 'body'</script>
<table><tr><td colspan="2"><img src="missing.png" onerror="window.hostileFlag = 'merged'">merged</td></tr></table>
<p><u onclick="window.hostileFlag = 'u'">under</u> &lt;img src=x onerror="window.hostileFlag = 'text'"&gt;</p>
</body></html>`,
  );
  const tab = await importFile(source);
  assert.equal(tab.filename, 'hostile.md');
  const preview = await waitFor(async () => {
    const shown = await driver.executeScript(`
      const body = document.querySelector('.preview-pane .markdown-body');
      const images = body ? [...body.querySelectorAll('img')] : [];
      return body && body.textContent.includes('under') && images.length > 0 && images.every((image) => image.complete)
        ? body.textContent : null;`);
    return shown;
  }, { what: 'the page in the preview, its image settled', timeoutMs: 20000 });
  assert.match(preview, /Hello there/);
  assert.match(preview, /<img src=x onerror=/);
  for (const text of ['Hello', 'there', 'under']) {
    await (await driver.findElement(By.xpath(`//section[contains(@class,'preview-pane')]//*[text()[contains(., '${text}')]]`))).click();
  }
  assert.equal(await driver.executeScript('return window.hostileFlag ?? null'), null);
});

test('a Word document\'s script and data links come in as their text, a safe one as a link', async () => {
  const source = join(work, 'links.docx');
  const link = (text, address) => new ExternalHyperlink({ link: address, children: [new TextRun(text)] });
  const document = new Document({
    sections: [
      {
        children: [
          new Paragraph({ children: [link('run me', "javascript:window.hostileFlag='docx'"), new TextRun(' and '), link('site', 'https://example.com/')] }),
          new Table({
            rows: [
              new TableRow({ children: [new TableCell({ columnSpan: 2, children: [new Paragraph({ children: [link('page', 'data:text/html,x')] })] })] }),
              new TableRow({ children: [new TableCell({ children: [new Paragraph('a')] }), new TableCell({ children: [new Paragraph('b')] })] }),
            ],
          }),
        ],
      },
    ],
  });
  writeFileSync(source, await Packer.toBuffer(document));
  const tab = await importFile(source);
  assert.equal(tab.filename, 'links.md');
  assert.match(tab.content, /^run me and \[site\]\(https:\/\/example\.com\/\)\n\n<table>/);
  assert.match(tab.content, />page</);
  assert.doesNotMatch(tab.content, /javascript:|data:/);
});
