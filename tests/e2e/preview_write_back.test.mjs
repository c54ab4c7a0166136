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

/** Replaces the file from outside and waits until the preview shows it (the clean tab reloads). */
async function showFile(text, shownText) {
  writeFileSync(file, text);
  await waitFor(
    () =>
      app.driver.executeScript(
        `return [...document.querySelectorAll('.markdown-body p')].some((p) => p.textContent === arguments[0])`,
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
