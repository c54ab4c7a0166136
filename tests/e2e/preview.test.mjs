// The read-only preview in the real program: typeset math with its font, drawn diagrams, images
// from the folder beside the document through the asset protocol, typing reaching the preview, the
// blocks' source lines, and a hostile document that can neither run script nor reload the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchQuillbay, makeHome, waitFor } from './harness.mjs';
import { callPane, SOURCE_INPUT, sourceText } from './sourceEditor.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

// A 2 by 2 pixel PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR42mP8z8DwnwEJMKJzAEGwBP0vW6rXAAAAAElFTkSuQmCC',
  'base64',
);

const DOCUMENT = [
  '# Field notes',
  '',
  'Energy: $E = mc^2$',
  '',
  '```mermaid',
  'graph TD',
  '  A[Start] --> B[Done]',
  '```',
  '',
  '![sunset](notes_assets/sunset.png)',
  '',
  '| Name | Count |',
  '| :--- | ---: |',
  '| bay | 3 |',
  '',
].join('\r\n');

const HOSTILE = [
  '# Hostile',
  '',
  '<img src="x" onerror="window.pwned = 1">',
  '',
  '<form><button id="submit-me">OK</button></form>',
  '',
  'Note <style>.topbar{display:none}</style>',
  '',
  '[click](javascript:window.pwned=2)',
].join('\n');

let app;
let home;

before(async () => {
  home = makeHome();
  mkdirSync(join(home.work, 'notes_assets'));
  writeFileSync(join(home.work, 'notes_assets/sunset.png'), PNG);
  writeFileSync(join(home.work, 'notes.md'), DOCUMENT);
  writeFileSync(join(home.work, 'hostile.md'), HOSTILE);
  app = await launchQuillbay({ dirs: home, files: [join(home.work, 'hostile.md'), join(home.work, 'notes.md')] });
  await waitFor(() => app.driver.executeScript("return document.querySelector('.preview-pane .markdown-body') !== null"), {
    what: 'the preview',
    timeoutMs: 20000,
  });
});

after(async () => {
  await app?.close();
  rmSync(home.root, { recursive: true, force: true });
});

const script = (body) => app.driver.executeScript(body);
const previewText = () => script("return document.querySelector('.markdown-body').innerText");

/** Clicks the tab whose name starts with `name` once it is there; answers when it is the active one. */
async function activateTab(name) {
  const isActive = () => script(`return document.querySelector('.document-tab.active .tab-main span')?.textContent.startsWith(${JSON.stringify(name)}) === true`);
  await waitFor(async () => {
    try {
      const names = await script("return [...document.querySelectorAll('.document-tab .tab-main span')].map((span) => span.textContent)");
      const index = names.findIndex((tabName) => tabName.startsWith(name));
      if (index >= 0) await (await app.driver.findElements(By.css('.document-tab .tab-main')))[index].click();
    } catch {
      // the tab list changed under the search: look again
    }
    return isActive();
  }, { what: `the tab ${name}` });
}

test('shows math typeset with its font, the diagram drawn, the image by the asset protocol and the table', async () => {
  await activateTab('notes.md');
  await waitFor(() => script("return document.querySelector('.markdown-body .mermaid svg') !== null"), { what: 'the drawn diagram' });
  await waitFor(
    () => script("return document.fonts.check('16px KaTeX_Main') && [...document.fonts].some((f) => f.family.includes('KaTeX') && f.status === 'loaded')"),
    { what: 'the KaTeX font' },
  );
  assert.ok(await script("return document.querySelector('.markdown-body .quillbay-katex .katex-html') !== null"));
  const image = await waitFor(
    () => script(`const img = document.querySelector('.markdown-body img');
      return img && img.complete && img.naturalWidth === 2 ? img.getAttribute('src') : null`),
    { what: 'the loaded image' },
  );
  assert.equal(image, `asset://localhost/${encodeURIComponent(join(home.work, 'notes_assets/sunset.png'))}`);
  assert.equal(await script("return getComputedStyle(document.querySelectorAll('.markdown-body td')[1]).textAlign"), 'right');
});

test('the blocks carry the source lines of a CR LF document, and typing reaches the preview', async () => {
  await activateTab('notes.md');
  const lines = await waitFor(async () => {
    const found = await script(`return Array.from(document.querySelectorAll('.markdown-body > [data-quillbay-block]'),
      (block) => [block.dataset.sourceLine, block.dataset.sourceEnd].join('-'))`);
    return found.length > 0 ? found : null;
  }, { what: 'the block wrappers' });
  assert.deepEqual(lines, ['0-2', '2-4', '4-9', '9-11', '11-14']);

  const area = await app.driver.findElement(By.css(SOURCE_INPUT));
  await area.click();
  // Offsets count in the document's own CR LF breaks.
  const at = (await sourceText(app.driver, '\r\n')).indexOf('mc^2');
  await callPane(app.driver, 'selectRange', at, at);
  await area.sendKeys('2');
  await waitFor(async () => (await previewText()).includes('Energy') && (await script(
    "return decodeURIComponent(document.querySelector('.markdown-body [data-quillbay-type=\"math-inline\"]').dataset.quillbaySource)",
  )) === 'E = 2mc^2', { what: 'the typed character in the preview' });
  // The diagram is drawn afresh in the new page.
  await waitFor(() => script("return document.querySelector('.markdown-body .mermaid svg') !== null"), { what: 'the diagram drawn again' });
});

test('a hostile document runs nothing and cannot reload the page: an untitled tab keeps its text', async () => {
  await (await app.driver.findElement(By.css('.tab-new'))).click();
  await waitFor(() => script(`return document.querySelectorAll('${SOURCE_INPUT}').length === 1`), { what: 'the new tab editor' });
  const area = await app.driver.findElement(By.css(SOURCE_INPUT));
  await area.click();
  await area.sendKeys('unsaved words');
  await waitFor(async () => (await sourceText(app.driver)) === 'unsaved words', {
    what: 'the untitled text',
  });

  await activateTab('hostile.md');
  await waitFor(async () => (await previewText()).includes('Hostile'), { what: 'the hostile preview' });
  await script('window.__stillThisPage = true');
  const button = await app.driver.findElement(By.css('.markdown-body button'));
  await button.click();
  await (await app.driver.findElement(By.css('.markdown-body a'))).click();
  await (await app.driver.findElement(By.css('.topbar'))).click();

  assert.equal(await script('return window.__stillThisPage === true && window.pwned === undefined'), true);
  assert.equal(await script("return document.querySelector('.markdown-body form, .markdown-body style') === null"), true);
  assert.equal(await script("return getComputedStyle(document.querySelector('.topbar')).display !== 'none'"), true);
  await activateTab('未命名');
  assert.equal(await waitFor(() => sourceText(app.driver), { what: 'the untitled tab editor' }), 'unsaved words');
});
