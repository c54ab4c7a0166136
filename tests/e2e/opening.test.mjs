// Documents reach the real program: the command line's files open at start instead of the untitled
// tab, the window's close keeps the session that the next start restores, and a file dropped on the
// window opens in a tab of its own.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { dragFiles, pressAltF4 } from './desktop.mjs';
import { launchQuillbay, makeHome, processAlive, waitFor } from './harness.mjs';
import { SOURCE_TEXT_EXPRESSION } from './sourceEditor.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

// The tabs' names in order, and the active one's name and text.
const tabs = (driver) =>
  driver.executeScript(`return {
    names: [...document.querySelectorAll('.document-tab .tab-main span')].map((span) => span.textContent),
    active: document.querySelector('.document-tab.active .tab-main span')?.textContent ?? null,
    text: ${SOURCE_TEXT_EXPRESSION},
  }`);

const workbenchShown = (driver) =>
  waitFor(() => driver.executeScript("return document.querySelector('.app-shell .topbar') !== null"), {
    what: 'the workbench',
    timeoutMs: 20000,
  });

describe('files given on the command line, and the session', () => {
  let dirs;
  let files;
  let app;

  before(() => {
    dirs = makeHome();
    files = ['first.md', 'second.md'].map((name) => join(dirs.work, name));
    for (const file of files) writeFileSync(file, `# ${file}\n`);
  });

  after(async () => {
    await app?.close();
    rmSync(dirs.root, { recursive: true, force: true });
  });

  test('open at start in their order, the last active, and the untitled welcome tab is gone', async () => {
    app = await launchQuillbay({ dirs, files });
    await workbenchShown(app.driver);
    // The untitled tab goes once the last file has opened.
    const shown = await waitFor(async () => {
      const state = await tabs(app.driver);
      return state.active === 'second.md' && !state.names.includes('未命名文档.md') && state;
    }, { what: 'both files to open and the untitled tab to close' });
    assert.deepEqual(shown, { names: ['first.md', 'second.md'], active: 'second.md', text: `# ${files[1]}\n` });
  });

  test('the window closes on its own once nothing is unsaved, and the next start restores the session', async () => {
    const { driver, env, pid } = app;
    await (await driver.findElement(By.xpath("//button[contains(@class,'tab-main')][.//span[.='first.md']]"))).click();
    await waitFor(async () => (await tabs(driver)).active === 'first.md', { what: 'first.md to be active' });
    // The close request goes to the page, which stores the session before it closes the window.
    pressAltF4(env);
    await waitFor(() => !processAlive(pid), { what: 'the program to end' });
    await app.close();

    app = await launchQuillbay({ dirs });
    await workbenchShown(app.driver);
    const restored = await waitFor(async () => {
      const state = await tabs(app.driver);
      return state.active === 'first.md' && !state.names.includes('未命名文档.md') && state;
    }, { what: 'the session to come back' });
    assert.deepEqual(restored.names, ['first.md', 'second.md']);
    assert.equal(restored.text, `# ${files[0]}\n`);
  });
});

describe('a file dropped on the window', () => {
  let app;

  before(async () => {
    app = await launchQuillbay();
    await workbenchShown(app.driver);
  });

  after(async () => {
    await app?.close();
  });

  test('opens in a new active tab; of several dropped files only the first', async () => {
    const { driver, env, dirs } = app;
    const first = join(dirs.work, 'dropped one ü 文.md');
    const second = join(dirs.work, 'dropped two.md');
    writeFileSync(first, '# one\n');
    writeFileSync(second, '# two\n');

    // A real XDND drag from a small source window at the screen's top left to the window's middle.
    await dragFiles(env, [first, second]);

    const opened = await waitFor(async () => {
      const state = await tabs(driver);
      return state.active === 'dropped one ü 文.md' && state;
    }, { what: 'the dropped file to open' });
    assert.deepEqual(opened, { names: ['未命名文档.md', 'dropped one ü 文.md'], active: 'dropped one ü 文.md', text: '# one\n' });
    assert.equal(await driver.executeScript('return location.origin'), 'quillbay://localhost');
  });
});
