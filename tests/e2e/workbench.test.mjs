// The real program starts into the workbench, and the status bar switches the window's own full screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchQuillbay, waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

let app;

before(async () => {
  app = await launchQuillbay();
});

after(async () => {
  await app?.close();
});

const workbenchShown = () =>
  app.driver.executeScript(`return document.querySelector('.app-shell .topbar') !== null
    || document.querySelector('.error-state')?.innerText || false`);

test('the first start shows the workbench with the welcome document in an unsaved untitled tab', async () => {
  const shown = await waitFor(workbenchShown, { what: 'the workbench', timeoutMs: 20000 });
  assert.equal(shown, true, `the start failed: ${shown}`);
  const state = await app.driver.executeScript(`return {
    filename: document.querySelector('.filename-input').value,
    tabs: [...document.querySelectorAll('.document-tab .tab-main span')].map((span) => span.textContent),
    unsavedDot: document.querySelector('.document-tab.active .tab-dirty') !== null,
    indicator: document.querySelector('.save-state').textContent,
    status: [...document.querySelectorAll('.statusbar > span')].map((span) => span.textContent),
  }`);
  assert.equal(state.filename, '未命名文档.md');
  assert.deepEqual(state.tabs, ['未命名文档.md']);
  // the welcome text is what makes the only tab unsaved and gives it characters
  assert.equal(state.unsavedDot, true);
  assert.equal(state.indicator, '尚未写入文件');
  assert.equal(state.status[0], '尚未保存到文件');
  assert.match(state.status[1], /^[1-9]\d* 字$/);
  assert.equal(await app.driver.getTitle(), 'Quillbay');
});

test('the status bar button puts the window into full screen and takes it out again', async () => {
  await waitFor(workbenchShown, { what: 'the workbench', timeoutMs: 20000 });
  const fillsScreen = () =>
    app.driver.executeScript('return window.innerWidth === screen.width && window.innerHeight === screen.height');
  assert.equal(await fillsScreen(), false, 'the window starts smaller than the screen');
  const button = await app.driver.findElement(By.css('.statusbar > button'));
  assert.equal(await button.getText(), '系统全屏');

  await button.click();
  await waitFor(fillsScreen, { what: 'the window to fill the screen' });
  // the page's own full screen is a different thing and stays off
  assert.equal(await app.driver.executeScript("return document.querySelector('.app-shell.page-fullscreen')"), null);

  await button.click();
  await waitFor(async () => !(await fillsScreen()), { what: 'the window to leave full screen' });
  assert.equal(await button.getText(), '系统全屏');
});

test('the parts that load on first use come from the program after start: the open chooser, the emoji picker, the reading settings', async () => {
  await waitFor(workbenchShown, { what: 'the workbench', timeoutMs: 20000 });
  const failures = () =>
    app.driver.executeScript(`return [...document.querySelectorAll('.n-message')].map((m) => m.textContent).filter((t) => t.includes('加载失败'))`);
  assert.equal(await app.driver.executeScript("return document.querySelector('.n-dialog, .emoji-picker, .reading-settings')"), null);

  const [open] = await app.driver.findElements(By.css('.wide-action'));
  assert.equal(await open.getText(), '打开');
  await open.click();
  const chooserButtons = () =>
    app.driver.executeScript(`const dialog = document.querySelector('.n-dialog');
      return dialog && [...dialog.querySelectorAll('.modal-actions button')].map((b) => b.textContent.trim())`);
  assert.deepEqual(await waitFor(chooserButtons, { what: 'the open chooser' }), ['打开文件', '打开文件夹']);
  await app.driver.findElement(By.css('.n-dialog .n-base-close')).click();
  await waitFor(() => app.driver.executeScript("return document.querySelector('.n-dialog') === null"), { what: 'the chooser to close' });

  await app.driver.findElement(By.css('button[aria-label="插入 Emoji"]')).click();
  const emoji = () => app.driver.executeScript("return document.querySelectorAll('.emoji-picker .emoji-item').length");
  assert.equal(await waitFor(emoji, { what: 'the emoji picker' }), 30);
  await app.driver.findElement(By.css('button[aria-label="插入 Emoji"]')).click();

  await app.driver.findElement(By.css('.action-trigger .icon-button')).click();
  const settings = () =>
    app.driver.executeScript(`const panel = document.querySelector('.reading-settings');
      return panel && [...panel.querySelectorAll('label')].map((label) => label.textContent.trim())`);
  assert.deepEqual(await waitFor(settings, { what: 'the reading settings' }), ['字号 15 px', '阅读宽度 860 px']);
  assert.deepEqual(await failures(), []);
});

test('a click on "预览区编辑" after its tooltip showed, the pointer resting, switches preview editing on', async () => {
  await waitFor(workbenchShown, { what: 'the workbench', timeoutMs: 20000 });
  const selector = 'button.icon-button[aria-label="预览区编辑"]';
  const editing = () =>
    app.driver.executeScript(
      `return document.querySelector('${selector}').classList.contains('active')
        && document.querySelector('.preview-pane .editor-toolbar') !== null`,
    );
  assert.equal(await editing(), false);
  await app.driver.actions().move({ origin: await app.driver.findElement(By.css(selector)) }).perform();
  // The tooltip stands beside the button, its showing transition over.
  await waitFor(
    () =>
      app.driver.executeScript(`const tip = [...document.querySelectorAll('.n-tooltip')].find((t) => t.textContent.trim() === '预览区编辑');
        return tip !== undefined && tip.getAnimations().length === 0 && getComputedStyle(tip).opacity === '1';`),
    { what: 'the tooltip of "预览区编辑"', timeoutMs: 20000 },
  );
  // Pressed where the pointer rests, without moving it.
  await app.driver.actions().press().release().perform();
  await waitFor(editing, { what: 'preview editing to switch on' });
});
