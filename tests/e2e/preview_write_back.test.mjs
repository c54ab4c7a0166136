// What an edit in the live preview of the real program (WebKitGTK) writes to the file: only the
// blocks the user changed change, byte for byte; line breaks and untouched blocks stay as the file
// had them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchEditablePreview } from './editablePreview.mjs';
import { waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

const FIRST = 'start words\n';

let app;
let file;
let close;

before(async () => {
  ({ app, file, close } = await launchEditablePreview({
    name: 'notes.md',
    text: FIRST,
    shown: `document.querySelector('.preview-pane .markdown-body p')?.textContent === 'start words'`,
    what: 'the rendered preview',
  }));
});

after(async () => {
  await close?.();
});

const onDisk = () => readFileSync(file, 'utf8');
const untilOnDisk = (expected, what) =>
  waitFor(() => onDisk() === expected, { what, timeoutMs: 15000 }).catch(() => assert.equal(JSON.stringify(onDisk()), JSON.stringify(expected)));

/**
 * Replaces the file from outside and waits until the preview shows it (the clean tab reloads),
 * scrolled to its end, where the paragraphs the cases type into stand: only blocks near the view
 * hold their html.
 */
async function showFile(text, shownText) {
  writeFileSync(file, text);
  await waitFor(
    () =>
      app.driver.executeScript(
        `const article = document.querySelector('.markdown-body');
         article.scrollTop = article.scrollHeight;
         return [...article.querySelectorAll('p')].some((p) => p.textContent === arguments[0])`,
        shownText,
      ),
    { what: `the reloaded file showing ${JSON.stringify(shownText)}`, timeoutMs: 15000 },
  );
}

/** Puts the caret at the end of the paragraph whose text is `paragraph`, and types `typed`. */
async function typeAtEndOf(paragraph, typed) {
  await app.driver.executeScript(
    `const p = [...document.querySelectorAll('.markdown-body p')].find((element) => element.textContent === arguments[0]);
     const text = p.lastChild;
     document.querySelector('.markdown-body').focus();
     getSelection().setBaseAndExtent(text, text.length, text, text.length);`,
    paragraph,
  );
  await app.driver.findElement(By.css('.markdown-body')).sendKeys(typed);
}

test('one word typed in a file of CR LF or of mixed line breaks changes the file by that word', async () => {
  const cases = [
    '# Title\r\n\r\nFirst paragraph line.\r\n\r\nSome paragraph text.\r\n',
    '# Title\r\n\r\nSome paragraph text.\r\n\r\n- item\r\n- item two\r\n',
    '# Title\n\nFirst paragraph line.\r\n\r\nSome paragraph text.\r\r- item\n- item two\n',
  ];
  for (const text of cases) {
    await showFile(text, 'Some paragraph text.');
    await typeAtEndOf('Some paragraph text.', ' word');
    await untilOnDisk(text.replace('Some paragraph text.', 'Some paragraph text. word'), `the typed word in ${JSON.stringify(text)}`);
  }
});

// Blocks whose conversion back from HTML would differ from their source, with images that fail (an
// unknown host, missing files, an address the sanitiser drops) and two that load, one from the
// document's folder.
const PIXEL = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
const IMAGES = [
  '<p>\n  <a href="https://example.com">\n    <img src="https://example.invalid/logo.png" alt="Logo" width="100%">\n  </a>\n</p>\n\n',
  '[![Logo](https://example.invalid/logo.png)](https://example.com)\n\n',
  '<div align="center">\n  <a href="https://example.com"><img src="docs/missing.png" alt=""></a>\n</div>\n\n',
  '![[[foo](uri1)](uri2)](uri3)\n\n',
  '![foo ![bar](/url)](/url2)\n\n',
  '![foo](<url>)\n\n',
  '![foo][]\n\n',
  '![`pres.xlsx` data](pathname:///pres.png)\n\n',
  `![loads *here*](data:image/png;base64,${PIXEL})\n\n`,
  '![local](pixel.png)\n\n',
  '<table>\n<tr><td colspan="2"><img src="missing.png" style="width:128px"></td></tr>\n<tr><td>cell</td><td><img></td></tr>\n</table>\n\n',
  'Setext\n======\n\n',
  'A plain paragraph far from them.\n\n',
  '[foo]: /url "title"\n',
].join('');

/** Clicks into every block that holds an image, then on the status bar: nothing typed. */
async function clickAround() {
  for (const wrapper of await app.driver.findElements(By.css('.markdown-body > div:has(img) > :first-child'))) {
    await app.driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', wrapper);
    await wrapper.click();
  }
  await app.driver.findElement(By.css('.statusbar')).click();
}

/** Whether every image of the page has loaded or failed, the failed ones with an address marked so; brings each into view to load. */
const imagesSettled = () =>
  app.driver.executeScript(`const images = [...document.querySelectorAll('.markdown-body img')];
    images.find((image) => !image.complete)?.scrollIntoView({ block: 'center' });
    const failed = images.filter((image) => image.naturalWidth === 0 && image.getAttribute('src'));
    return images.every((image) => image.complete) && failed.length >= 7 &&
      failed.every((image) => image.classList.contains('quillbay-image-error')) &&
      images.filter((image) => image.naturalWidth === 1).length === 2`);

test('blocks holding images stay byte for byte after clicks with nothing typed and after an edit elsewhere', async () => {
  writeFileSync(join(dirname(file), 'pixel.png'), Buffer.from(PIXEL, 'base64'));
  await showFile(IMAGES, 'A plain paragraph far from them.');
  // Right after the render, while the images may still be loading or failing.
  await clickAround();
  await typeAtEndOf('A plain paragraph far from them.', '!');
  let expected = IMAGES.replace('far from them.', 'far from them.!');
  await untilOnDisk(expected, 'the typed letter on disk');

  await waitFor(imagesSettled, { what: 'every image loaded or failed', timeoutMs: 20000 });
  await clickAround();
  await typeAtEndOf('A plain paragraph far from them.!', '?');
  expected = expected.replace('far from them.!', 'far from them.!?');
  await untilOnDisk(expected, 'the second typed letter on disk');

  // The raw-HTML table, touched: its images keep the addresses the file wrote, not those the page loads.
  await app.driver.executeScript(`const cell = [...document.querySelectorAll('.markdown-body td')].find((td) => td.textContent === 'cell');
     document.querySelector('.markdown-body').focus();
     getSelection().setBaseAndExtent(cell.firstChild, 4, cell.firstChild, 4);`);
  await app.driver.findElement(By.css('.markdown-body')).sendKeys('X');
  const written = await waitFor(() => (onDisk().includes('cellX') ? onDisk() : false), { what: 'the touched table on disk', timeoutMs: 15000 });
  assert.match(written, /<td colspan="2"><img src="missing.png" style="width:128px"[^>]*><\/td>/);
  assert.match(written, /<td><img(?![^>]*src)[^>]*><\/td>/);
  assert.doesNotMatch(written, /quillbay|asset:/);
  const table = /<table>[^]*?<\/table>\n\n/;
  assert.equal(written.replace(table, ''), expected.replace(table, ''));
});
