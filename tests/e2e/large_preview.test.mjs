// A 5 MB document in the live preview of the real program (WebKitGTK), which lays out only the
// blocks in view: Ctrl+End in the source brings the last block into the preview, typing into it
// changes the file in that block only, and a tab switch brings the preview back to its place.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { generateMarkdown } from '../../scripts/lib/markdownCorpus.mjs';
import { launchEditablePreview } from './editablePreview.mjs';
import { SOURCE_INPUT } from './sourceEditor.mjs';
import { waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By, Key } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

const LAST = 'the very last paragraph of the document';
const TEXT = `${generateMarkdown({ bytes: 5_000_000 })}\n${LAST}\n`;
// Lexing 5 MB takes WebKit some seconds on a loaded machine.
const LONG_MS = 120_000;

let app;
let file;
let close;

before(async () => {
  ({ app, file, close } = await launchEditablePreview({
    name: 'large.md',
    text: TEXT,
    shown: `document.querySelectorAll('.preview-pane .markdown-body > [data-quillbay-block]').length > 20000
      && !!document.querySelector('.preview-pane .markdown-body > [data-quillbay-block] > *')`,
    what: 'the preview of the 5 MB document',
    timeoutMs: LONG_MS,
  }));
});

after(async () => {
  await close?.();
});

/** The last block's wrapper: whether it holds its html and where it lies against the preview's view. */
const lastBlock = () =>
  app.driver.executeScript(`const page = document.querySelector('.preview-pane .markdown-body');
    const wrapper = page.lastElementChild;
    const view = page.getBoundingClientRect();
    const place = wrapper.getBoundingClientRect();
    return { filled: wrapper.textContent.includes(arguments[0]), inView: place.bottom > view.top && place.top < view.bottom,
      filledBlocks: Array.from(page.children).filter((child) => child.hasChildNodes()).length, scrollTop: page.scrollTop };`, LAST);

test('Ctrl+End in the source shows the last block in the preview, with only the blocks near the view filled', async () => {
  const source = await app.driver.findElement(By.css(SOURCE_INPUT));
  await source.click();
  await source.sendKeys(Key.chord(Key.CONTROL, Key.END));
  const shown = await waitFor(async () => {
    const block = await lastBlock();
    return block.filled && block.inView ? block : false;
  }, { what: 'the last block in the preview', timeoutMs: LONG_MS });
  assert.ok(shown.filledBlocks < 500, `${shown.filledBlocks} blocks filled`);
});

test('typing into the last paragraph of the preview changes the file in that block only', async () => {
  await app.driver.executeScript(`const paragraph = document.querySelector('.preview-pane .markdown-body').lastElementChild.querySelector('p');
    document.querySelector('.markdown-body').focus();
    getSelection().setBaseAndExtent(paragraph.firstChild, 0, paragraph.firstChild, 0);`);
  await app.driver.findElement(By.css('.markdown-body')).sendKeys('Z');
  const start = TEXT.length - `${LAST}\n`.length;
  const written = await waitFor(() => {
    const disk = readFileSync(file, 'utf8');
    return disk !== TEXT && disk;
  }, { what: 'the edit on disk', timeoutMs: LONG_MS });
  assert.equal(written.slice(0, start), TEXT.slice(0, start), 'every block before the edited one is unchanged');
  assert.equal(written.slice(start).trimEnd(), `Z${LAST}`);
});

test('a switch to another tab and back brings the preview back to its place', async () => {
  const before = await lastBlock();
  await app.driver.findElement(By.css('.tab-new')).click();
  await waitFor(() => app.driver.executeScript("return document.querySelectorAll('.document-tab').length === 2"), { what: 'the new tab' });
  await waitFor(
    () => app.driver.executeScript("return document.querySelectorAll('.preview-pane .markdown-body > [data-quillbay-block]').length < 10"),
    { what: 'the new tab’s preview' },
  );
  await app.driver.findElement(By.css('.document-tab .tab-main')).click();
  const back = await waitFor(async () => {
    const block = await lastBlock();
    return block.filled && block.inView ? block : false;
  }, { what: 'the preview back at its place', timeoutMs: LONG_MS });
  assert.ok(Math.abs(back.scrollTop - before.scrollTop) <= 1, `scrolled to ${back.scrollTop}, was at ${before.scrollTop}`);
});
