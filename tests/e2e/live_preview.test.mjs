// Editing inside the live preview of the real program (WebKitGTK): typed text and commands reach the
// file through the store and the autosave, the echo leaves the caret alone, undo comes from the store.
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

const TEXT = '# Notes\n\nfirst paragraph\n\n- [ ] task\n\nlast words\n';

let app;
let file;
let close;

before(async () => {
  ({ app, file, close } = await launchEditablePreview({
    name: 'notes.md',
    text: TEXT,
    shown: `document.querySelector('.preview-pane .markdown-body p')?.textContent === 'first paragraph'`,
    what: 'the rendered preview',
  }));
});

after(async () => {
  await close?.();
});

const onDisk = () => readFileSync(file, 'utf8');
const untilOnDisk = (expected, what) => waitFor(() => onDisk() === expected, { what, timeoutMs: 15000 });

/** A collapsed caret at `offset` in the first text node of the preview's element `selector`. */
function caretIn(selector, offset) {
  return app.driver.executeScript(
    `const element = document.querySelector(arguments[0]);
     const text = document.createTreeWalker(element, NodeFilter.SHOW_TEXT).nextNode();
     document.querySelector('.markdown-body').focus();
     getSelection().setBaseAndExtent(text, arguments[1], text, arguments[1]);`,
    `.markdown-body ${selector}`,
    offset,
  );
}

const toolbar = (label) => app.driver.findElement(By.css(`.preview-pane .editor-toolbar button[aria-label="${label}"]`));

test('typing in the preview writes the file, keeps the caret through the echo, and undo comes from the store', async () => {
  await caretIn('p', 5);
  const article = await app.driver.findElement(By.css('.markdown-body'));
  await article.sendKeys('X中');
  const typed = '# Notes\n\nfirstX中 paragraph\n\n- [ ] task\n\nlast words\n';
  await untilOnDisk(typed, 'the typed text on disk');
  // The preview's own text came back as `content` and rendered nothing: the caret is where it was.
  const caret = await app.driver.executeScript(
    'const range = getSelection().getRangeAt(0); return [range.startContainer.textContent, range.startOffset]',
  );
  assert.deepEqual(caret, ['firstX中 paragraph', 7]);
  // WebKitGTK neither undoes nor asks to undo ("historyUndo") on Ctrl+Z in the page: the key is
  // the workbench's. The toolbar's undo goes to the store.
  await toolbar('撤销 Ctrl/Cmd+Z').click();
  await untilOnDisk(TEXT, 'the undone text on disk');
  await waitFor(
    () => app.driver.executeScript("return document.querySelector('.markdown-body p').textContent === 'first paragraph'"),
    { what: 'the older text rendered' },
  );
});

test('ticking a task box in the preview changes its item in the file', async () => {
  // The rendered box is disabled and lets clicks through to its item: a click on its spot.
  const clickBox = async () => {
    const [x, y] = await app.driver.executeScript(`const place = document.querySelector('.markdown-body input[type=checkbox]').getBoundingClientRect();
      return [Math.round(place.left + place.width / 2), Math.round(place.top + place.height / 2)]`);
    await app.driver.actions().move({ origin: 'viewport', x, y }).click().perform();
  };
  await clickBox();
  await untilOnDisk('# Notes\n\nfirst paragraph\n\n- [x]  task\n\nlast words\n', 'the ticked box on disk');
  await clickBox();
  await untilOnDisk(TEXT, 'the unticked box on disk');
});

// WebKit's own "formatBlock" empties a block that sits in a wrapper without a box of its own, as
// every block of the preview does; the heading and quote commands must keep the text.
test('the heading and quote commands keep the block’s text', async () => {
  await caretIn('p', 2);
  await toolbar('标题').click();
  await untilOnDisk('# Notes\n\n## first paragraph\n\n- [ ] task\n\nlast words\n', 'the new heading on disk');
  await caretIn('p', 2);
  await toolbar('引用').click();
  await untilOnDisk('# Notes\n\n## first paragraph\n\n- [ ] task\n\n> last words\n', 'the quote on disk');
});

test('every formatting command of the toolbar keeps the words of the paragraph it acts on', async () => {
  const labels = ['加粗 Ctrl+B', '斜体 Ctrl+I', '下划线 Ctrl+U', '删除线', '高亮标记', '上标', '下标', '无序列表', '有序列表', '增加缩进', '行内代码'];
  for (const label of labels) {
    writeFileSync(file, 'alpha beta gamma\n\nomega\n');
    await waitFor(
      // The reloaded text rendered: two untouched wrappers again (an indent or a list leaves other markup).
      () =>
        app.driver.executeScript(`const page = document.querySelector('.markdown-body');
          return page.children.length === 2 && page.querySelector(':scope > [data-quillbay-block] > p')?.innerHTML === 'alpha beta gamma'`),
      { what: `the reloaded paragraph before ${label}`, timeoutMs: 15000 },
    );
    await app.driver.executeScript(`const text = document.querySelector('.markdown-body p').firstChild;
      document.querySelector('.markdown-body').focus();
      getSelection().setBaseAndExtent(text, 6, text, 10);`);
    await toolbar(label).click();
    const written = await waitFor(() => (onDisk() !== 'alpha beta gamma\n\nomega\n' ? onDisk() : false), {
      what: `the file after ${label}`,
      timeoutMs: 15000,
    });
    for (const word of ['alpha', 'beta', 'gamma', 'omega']) assert.match(written, new RegExp(word), `${label}: ${JSON.stringify(written)}`);
  }
});
