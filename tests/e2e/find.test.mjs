// Find and replace, and the scroll relay, in the real program: files opened from the command line,
// the bar opened from the toolbar, the results read back from the files after autosave.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchQuillbay, makeHome, waitFor } from './harness.mjs';
import { SOURCE_INPUT, sourceText } from './sourceEditor.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By, Key } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

const NOTES = 'abc one\nabc two\nabc three\n';
const PAGE = 'abc\n\nxy abc\n\nabc z\n';
const CODE = Array.from({ length: 400 }, (_, i) => `code line ${i + 1}`).join('\n');
const LONG = `# Top\n\nintro\n\n\`\`\`\n${CODE}\n\`\`\`\n\nafter\n`;

let app;
let home;
const files = {};

before(async () => {
  home = makeHome();
  for (const [name, text] of [['notes.md', NOTES], ['page.md', PAGE], ['long.md', LONG]]) {
    files[name] = join(home.work, name);
    writeFileSync(files[name], text);
  }
  app = await launchQuillbay({ dirs: home, files: Object.values(files) });
  const shown = await waitFor(
    // Start-up ends by closing its untitled tab: only then are the three tabs the files'.
    () => app.driver.executeScript(`return [...document.querySelectorAll('.document-tab .tab-main')].map((tab) => tab.title).join() === arguments[0]
      || document.querySelector('.error-state')?.innerText || false`, Object.values(files).join()),
    { what: 'the three files alone in their tabs', timeoutMs: 20000 },
  );
  assert.equal(shown, true, `the start failed: ${shown}`);
});

after(async () => {
  await app?.close();
  rmSync(home.root, { recursive: true, force: true });
});

const store = `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('editor')`;
const run = (script, ...args) => app.driver.executeScript(script, ...args);
const status = () => run("return document.querySelector('.find-bar .find-status')?.textContent ?? null");
const focusedLabel = () => run('return document.activeElement?.getAttribute("aria-label") ?? null');
const untilStatus = (expected) => waitFor(async () => (await status()) === expected, { what: `the status ${expected}` });
const untilDisk = (path, expected, what) => waitFor(() => readFileSync(path, 'utf8') === expected, { what, timeoutMs: 15000 });
const queryField = () => app.driver.findElement(By.css('.find-bar input[aria-label="查找内容"]'));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Activates the tab `name`, clicking it again while the start-up's openings still move the active tab. */
async function activateTab(name) {
  const isActive = () => run("return document.querySelector('.document-tab.active .tab-main span')?.textContent === arguments[0]", name);
  await waitFor(
    async () => {
      if (await isActive()) return true;
      const tab = await run(
        "return [...document.querySelectorAll('.document-tab .tab-main')].find((b) => b.querySelector('span').textContent === arguments[0]) ?? null",
        name,
      );
      if (tab !== null) await tab.click().catch(() => undefined);
      return false;
    },
    { what: `the tab ${name}`, timeoutMs: 20000 },
  );
  // the openings are over once no other tab took over meanwhile
  await sleep(500);
  await waitFor(isActive, { what: `the tab ${name} to stay active` });
}

/**
 * Clicks the find bar's button `selector` (with the text `label` when given) once nothing covers
 * it: the pointer leaves for the status bar first, so that no tooltip of an earlier button stays.
 */
async function clickInBar(selector, label) {
  await app.driver.actions().move({ origin: await app.driver.findElement(By.css('.statusbar')) }).perform();
  const button = await waitFor(
    () =>
      run(
        `const [selector, label] = arguments;
         const button = [...document.querySelectorAll(selector)].find((b) => label === null || b.textContent.trim() === label);
         if (!button) return null;
         const box = button.getBoundingClientRect();
         const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
         return button.contains(top) ? button : null;`,
        selector,
        label ?? null,
      ),
    { what: `${label ?? selector} uncovered` },
  );
  await button.click();
}

const textCommand = (label) => clickInBar('.find-bar button.text-command', label);

test('Enter steps through three matches with the file untouched, 替换 and 全部替换 reach the file', async () => {
  await activateTab('notes.md');
  await waitFor(async () => (await sourceText(app.driver)) === NOTES.replace(/\n$/, '\n'), { what: 'the notes in the editor' });
  await app.driver.findElement(By.css('.editor-pane .editor-toolbar button[aria-label="查找与替换 Ctrl+F"]')).click();
  await waitFor(async () => (await focusedLabel()) === '查找内容', { what: 'the query field focused' });
  await (await queryField()).sendKeys('abc');
  await untilStatus('0 / 3');
  for (const expected of ['1 / 3', '2 / 3', '3 / 3']) {
    await (await queryField()).sendKeys(Key.ENTER);
    await untilStatus(expected);
    assert.equal(await focusedLabel(), '查找内容');
  }
  assert.equal(await run(`return ${store}.content`), NOTES);
  assert.equal(readFileSync(files['notes.md'], 'utf8'), NOTES);

  await app.driver.findElement(By.css('.find-bar input[aria-label="替换为"]')).sendKeys('xyz');
  // the third match is the current one: 替换 replaces it, and the next press wraps to the first
  await textCommand('替换');
  await untilStatus('0 / 2');
  await untilDisk(files['notes.md'], 'abc one\nabc two\nxyz three\n', 'the replacement on disk');
  await textCommand('替换');
  await untilStatus('1 / 2');
  await textCommand('全部替换');
  await waitFor(() => run("return [...document.querySelectorAll('.n-message')].some((m) => m.textContent.includes('已替换 2 处'))"), {
    what: 'the message 已替换 2 处',
  });
  await untilDisk(files['notes.md'], 'xyz one\nxyz two\nxyz three\n', 'every replacement on disk');
});

test('in the preview layout with preview editing on, Enter leaves the page alone and 替换 reaches the file', async () => {
  await activateTab('page.md');
  await app.driver.findElement(By.css('button[aria-label="仅显示预览"]')).click();
  await app.driver.findElement(By.css('button[aria-label="预览区编辑"]')).click();
  await waitFor(() => run("return document.querySelectorAll('.markdown-body p').length === 3 && document.querySelector('.editor-pane') === null"), {
    what: 'the page alone',
  });
  const pageText = await run("return document.querySelector('.markdown-body').innerText");
  // the bar belongs to the window: still open, with the last query, counted on the page
  await (await queryField()).clear();
  await (await queryField()).sendKeys('abc');
  await untilStatus('0 / 3');
  await (await queryField()).sendKeys(Key.ENTER);
  await (await queryField()).sendKeys(Key.ENTER);
  await untilStatus('2 / 3');
  assert.equal(await focusedLabel(), '查找内容');
  assert.equal(await run("return document.querySelector('.markdown-body').innerText"), pageText);
  assert.equal(readFileSync(files['page.md'], 'utf8'), PAGE);
  await textCommand('替换');
  await untilDisk(files['page.md'], 'abc\n\nxy xyz\n\nabc z\n', 'the page replacement on disk');
  await untilStatus('0 / 2');
  await clickInBar('.find-bar button[aria-label="关闭查找"]');
  await app.driver.findElement(By.css('button[aria-label="预览区编辑"]')).click();
  await app.driver.findElement(By.css('button[aria-label="编辑器与预览分屏"]')).click();
});

// The tab's view restore before the scroll leaves both panes where they were, so the relay must not
// wait for an echo of it.
test('in the split layout with sync on, the preview follows a scroll of the source, which stays where it was put', async () => {
  await activateTab('long.md');
  await waitFor(() => run(`return document.querySelector('.markdown-body pre') !== null && document.querySelector('${SOURCE_INPUT}') !== null`), {
    what: 'the long document in both editors',
  });
  const scrollSource = (top) => run("document.querySelector('.editor-pane .cm-scroller').scrollTop = arguments[0]", top);
  const lineHeight = await run("return document.querySelector('.editor-pane .cm-line').getBoundingClientRect().height");
  const top = Math.round(206 * lineHeight + 18);
  // the editor draws and measures the lines there once, so that its own height correction is done
  await scrollSource(top);
  await waitFor(() => run("return document.querySelector('.markdown-body').scrollTop > 0"), { what: 'the preview in the code' });
  await scrollSource(0);
  await waitFor(
    () => run("const article = document.querySelector('.markdown-body'); return article.scrollTop < article.querySelector('pre').offsetTop"),
    { what: 'the preview back above the code' },
  );
  await scrollSource(top);
  // [source scrollTop, how far into the code block the preview's top stands]
  const position = () =>
    run(`
      const article = document.querySelector('.markdown-body');
      const pre = article.querySelector('pre');
      const preTop = pre.getBoundingClientRect().top - article.getBoundingClientRect().top + article.scrollTop;
      return [document.querySelector('.editor-pane .cm-scroller').scrollTop, (article.scrollTop - preTop) / pre.offsetHeight];`);
  await waitFor(
    async () => {
      const [, intoCode] = await position();
      return intoCode > 0.45 && intoCode < 0.55;
    },
    { what: 'the preview half-way through the code', timeoutMs: 15000 },
  ).catch(async (error) => assert.fail(`${error.message}: ${JSON.stringify(await position())}`));
  // An echo relayed back would move the source within a frame or two of the preview's scroll.
  await app.driver.executeAsyncScript(
    'const done = arguments[0]; let frames = 10; const step = () => (--frames ? requestAnimationFrame(step) : done()); requestAnimationFrame(step);',
  );
  assert.equal((await position())[0], top, 'the source stays where it was put');
});
