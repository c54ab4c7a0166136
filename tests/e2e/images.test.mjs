// Inserting images in the real program: the chosen image is copied into the folder beside the
// document, named after it, and the reference is written into the text and, by the autosave, into
// the file. Dialogs answer from the test build's dialog script.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchQuillbay, makeHome, waitFor } from './harness.mjs';
import { SOURCE_INPUT, sourceText } from './sourceEditor.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By, Key } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

// A 1 by 1 pixel PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

let app;
let answerDialogs;
let work;
let doc;
let folder;

before(async () => {
  const dirs = makeHome();
  work = dirs.work;
  doc = join(work, 'My Trip.md');
  folder = join(work, 'My Trip_assets');
  writeFileSync(join(work, 'Sunset Beach.png'), PNG);
  writeFileSync(join(work, '日落 (2).JPG'), PNG);
  const script = join(dirs.root, 'dialog-answers.jsonl');
  writeFileSync(script, '');
  answerDialogs = (...answers) => appendFileSync(script, answers.map((a) => `${JSON.stringify(a)}\n`).join(''));
  app = await launchQuillbay({ dirs, extraArgs: [`--dialog-script=${script}`] });
  await waitFor(() => app.driver.executeScript(`return document.querySelector('${SOURCE_INPUT}') !== null`), {
    what: 'the source editor',
    timeoutMs: 20000,
  });
});

after(async () => {
  await app?.close();
  if (app) rmSync(app.dirs.root, { recursive: true, force: true });
});

const editorText = () => sourceText(app.driver);
const copiedImages = () => (existsSync(folder) ? readdirSync(folder).sort() : []);

async function clickImageButton() {
  // Transient messages lie over the toolbar until they fade.
  await waitFor(() => app.driver.executeScript("return document.querySelector('.n-message') === null"), {
    what: 'the messages to fade',
  });
  await (await app.driver.findElement(By.css('.editor-toolbar button[aria-label="本地图片"]'))).click();
}

test('an image inserted into an untitled document: the document is saved first, the image lands in "<name>_assets" beside it and its reference in the text', async () => {
  const { driver } = app;
  await (await driver.findElement(By.css('.tab-new'))).click();
  const area = await driver.findElement(By.css(SOURCE_INPUT));
  await area.click();
  await area.sendKeys('Trip notes', Key.ENTER);
  await waitFor(async () => (await editorText()) === 'Trip notes\n', { what: 'the typed text' });

  answerDialogs({ path: join(work, 'My Trip') }, { path: join(work, 'Sunset Beach.png') });
  await clickImageButton();
  const [copy] = await waitFor(() => (copiedImages().length === 1 ? copiedImages() : null), { what: 'the copied image' });
  assert.match(copy, /^\d+-Sunset-Beach\.png$/);
  assert.deepEqual(readFileSync(join(folder, copy)), PNG);

  const expected = `Trip notes\n![图片](<My Trip_assets/${copy}>)`;
  await waitFor(async () => (await editorText()) === expected, { what: 'the reference in the text' });
  await waitFor(() => existsSync(doc) && readFileSync(doc, 'utf8') === expected, { what: 'the reference in the file' });
});

test('a second image goes to the caret of the saved document, into the same folder', async () => {
  const before = await editorText();
  const [first] = copiedImages();
  answerDialogs({ path: join(work, '日落 (2).JPG') });
  await clickImageButton();
  const copies = await waitFor(() => (copiedImages().length === 2 ? copiedImages() : null), { what: 'the second copy' });
  const second = copies.find((name) => name !== first);
  assert.match(second, /^\d+-日落-2\.JPG$/);

  const expected = `${before}![图片](<My Trip_assets/${second}>)`;
  await waitFor(async () => (await editorText()) === expected, { what: 'the second reference in the text' });
  await waitFor(() => readFileSync(doc, 'utf8') === expected, { what: 'the second reference in the file' });
});

test('the page loads a copied image from its asset-protocol address', async () => {
  const [copy] = copiedImages();
  const size = await app.driver.executeAsyncScript(
    `const done = arguments[1];
     fetch('asset://localhost/' + encodeURIComponent(arguments[0]))
       .then((answer) => (answer.ok ? answer.arrayBuffer() : Promise.reject(answer.status)))
       .then((bytes) => done(bytes.byteLength), (error) => done(String(error)));`,
    join(folder, copy),
  );
  assert.equal(size, PNG.length);
});
