// Saving in the real program: typing reaches the file, a file that cannot be written brings up the
// save-failure dialog with the text kept in its tab, and unsaved tabs hold a tab close and the window
// close until they are saved. Dialogs answer from the test build's dialog script.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, existsSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pressAltF4 } from './desktop.mjs';
import { launchQuillbay, makeHome, processAlive, restingElement, waitFor } from './harness.mjs';
import { SOURCE_INPUT, sourceText } from './sourceEditor.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By, Key } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

// Every launch of this suite has a home of its own and answers its dialogs from a script file there.
// `prepare` puts files into the home's work folder and answers the command-line arguments.
async function launchInOwnHome(prepare = () => []) {
  const dirs = makeHome();
  const script = join(dirs.root, 'dialog-answers.jsonl');
  writeFileSync(script, '');
  const app = await launchQuillbay({ dirs, files: prepare(dirs), extraArgs: [`--dialog-script=${script}`] });
  app.answerDialogs = (...answers) => appendFileSync(script, answers.map((a) => `${JSON.stringify(a)}\n`).join(''));
  await waitFor(() => app.driver.executeScript("return document.querySelector('.app-shell .topbar') !== null"), {
    what: 'the workbench',
    timeoutMs: 20000,
  });
  return app;
}

async function closeAndRemove(app) {
  await app?.close();
  if (app) rmSync(app.dirs.root, { recursive: true, force: true });
}

const editorArea = (driver) => driver.findElement(By.css(SOURCE_INPUT));

// Types at the end of the active tab's text, as the user does.
async function typeAtEnd(driver, text) {
  const area = await editorArea(driver);
  await area.click();
  // The chord and the text go separately: sent together, the text is lost.
  await area.sendKeys(Key.chord(Key.CONTROL, Key.END));
  await area.sendKeys(text);
}

const activeTab = (driver) =>
  driver.executeScript(`const tab = document.querySelector('.document-tab.active');
    return { name: tab.querySelector('.tab-main span').textContent, unsaved: tab.querySelector('.tab-dirty') !== null,
             indicator: document.querySelector('.save-state').textContent };`);

// The open dialog of the component library with this title: its text, or null.
const dialogText = (driver, title) =>
  driver.executeScript(
    `const dialog = [...document.querySelectorAll('.n-dialog')]
       .find((d) => d.querySelector('.n-dialog__title')?.textContent.includes(arguments[0]));
     return dialog ? dialog.innerText : null;`,
    title,
  );

// A button of the dialog titled `title`, once the dialog has come to rest.
function dialogButton(driver, title, label) {
  return restingElement(
    driver,
    `const [title, label] = args;
     const dialog = [...document.querySelectorAll('.n-dialog')]
       .find((d) => d.querySelector('.n-dialog__title')?.textContent.includes(title));
     return dialog && [...dialog.querySelectorAll('.n-dialog__action button')].find((button) => button.textContent.trim() === label);`,
    [title, label],
    `the dialog "${title}"`,
  );
}

// Makes writes to `file` fail, for root too: chmod does not stop root, so the file is made immutable;
// where the file system has no such flag, its folder is moved away, which fails the write's check read.
// Answers the function that undoes it.
function makeUnwritable(file) {
  try {
    execFileSync('chattr', ['+i', file], { stdio: 'ignore' });
    return () => execFileSync('chattr', ['-i', file], { stdio: 'ignore' });
  } catch {
    const folder = dirname(file);
    renameSync(folder, `${folder}-moved`);
    return () => renameSync(`${folder}-moved`, folder);
  }
}

describe('a document given on the command line', () => {
  let app;
  let doc;

  before(async () => {
    app = await launchInOwnHome((dirs) => {
      doc = join(dirs.work, 'plan.md');
      writeFileSync(doc, '# Plan\n');
      return [doc];
    });
  });

  after(async () => {
    await closeAndRemove(app);
  });

  test('what the user types reaches the file without an explicit save', async () => {
    await waitFor(async () => (await activeTab(app.driver))?.name === 'plan.md', { what: 'plan.md to open' });
    await typeAtEnd(app.driver, '自动保存 works');
    // The autosave writes 350 ms after the last change; how fast is for a benchmark, not for this test.
    await waitFor(() => readFileSync(doc, 'utf8') === '# Plan\n自动保存 works', { what: 'the file to hold the text' });
    await waitFor(async () => (await activeTab(app.driver)).indicator === '已自动保存', { what: 'the saved indicator' });
    assert.equal((await activeTab(app.driver)).unsaved, false);
  });
});

describe('a document saved from an untitled tab', () => {
  let app;
  let savedFile;

  before(async () => {
    app = await launchInOwnHome();
  });

  after(async () => {
    await closeAndRemove(app);
  });

  test('Save asks for a file, writes the text there, and later typing is autosaved into it', async () => {
    const { driver, dirs } = app;
    await (await driver.findElement(By.css('.tab-new'))).click();
    await typeAtEnd(driver, '新文档');
    const chosen = join(dirs.work, 'fresh');
    savedFile = chosen;
    app.answerDialogs({ path: chosen });
    await (await driver.findElement(By.xpath("//div[contains(@class,'topbar-actions')]//button[normalize-space(.)='保存']"))).click();
    await waitFor(() => existsSync(`${chosen}.md`) && readFileSync(`${chosen}.md`, 'utf8') === '新文档', {
      what: 'the chosen file, with ".md" appended',
    });
    assert.equal((await activeTab(driver)).name, 'fresh.md');
    await typeAtEnd(driver, '!');
    await waitFor(() => readFileSync(`${chosen}.md`, 'utf8') === '新文档!', { what: 'the autosave' });
  });

  test('a file that cannot be written brings up the save-failure dialog, and the text stays in the tab', async () => {
    const doc = `${savedFile}.md`;
    const before = readFileSync(doc, 'utf8');
    const restore = makeUnwritable(doc);
    try {
      await typeAtEnd(app.driver, ' kept');
      const text = await waitFor(() => dialogText(app.driver, '文件无法保存'), { what: 'the save-failure dialog' });
      assert.match(text, /当前文件可能已被删除、移动，或所在目录暂时不可写。/);
      assert.ok(text.includes(doc), `the dialog names the file: ${text}`);
      assert.equal(await sourceText(app.driver), `${before} kept`);
      const tab = await activeTab(app.driver);
      assert.equal(tab.unsaved, true);
      assert.equal(tab.indicator, '自动保存失败');
    } finally {
      restore();
    }
    assert.equal(readFileSync(doc, 'utf8'), before);

    // Once the file can be written again, "重试" writes the kept text.
    await (await dialogButton(app.driver, '文件无法保存', '重试')).click();
    await waitFor(() => readFileSync(doc, 'utf8') === `${before} kept`, { what: 'the retried write' });
    await waitFor(async () => (await dialogText(app.driver, '文件无法保存')) === null, { what: 'the dialog to close' });
  });

  test('Save as asks before replacing a file that only the appended ".md" names', async () => {
    const { driver, dirs } = app;
    const other = join(dirs.work, 'other.md');
    writeFileSync(other, 'other');
    const text = await sourceText(driver);
    const saveAs = () => driver.findElement(By.xpath("//button[contains(@class,'wide-action')][normalize-space(.)='另存为']"));

    app.answerDialogs({ path: join(dirs.work, 'other') }, { cancel: true });
    await (await saveAs()).click();
    // The question was asked and declined: the tab stays with its file, and other.md is untouched.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal((await activeTab(driver)).name, 'fresh.md');
    assert.equal(readFileSync(other, 'utf8'), 'other');

    app.answerDialogs({ path: join(dirs.work, 'other') }, { ok: true });
    await (await saveAs()).click();
    await waitFor(() => readFileSync(other, 'utf8') === text, { what: 'other.md to be replaced' });
    assert.equal((await activeTab(driver)).name, 'other.md');
  });

  test('closing an unsaved tab asks first: "取消" keeps it, "放弃保存" closes it', async () => {
    const { driver } = app;
    // The earlier tests' transient messages lie over the tab bar until they fade.
    await waitFor(() => driver.executeScript("return document.querySelector('.n-message') === null"), {
      what: 'the messages to fade',
    });
    await (await driver.findElement(By.css('.tab-new'))).click();
    await typeAtEnd(driver, 'draft');
    const count = () => driver.executeScript("return document.querySelectorAll('.document-tab').length");
    const tabs = await count();
    await (await driver.findElement(By.css('.document-tab.active .tab-close'))).click();
    const text = await waitFor(() => dialogText(driver, '未保存的更改'), { what: 'the unsaved-changes dialog' });
    assert.match(text, /当前内容尚未写入磁盘文件。可以先保存，也可以放弃本次修改。/);

    await (await dialogButton(driver, '未保存的更改', '取消')).click();
    await waitFor(async () => (await dialogText(driver, '未保存的更改')) === null, { what: 'the dialog to close' });
    assert.equal(await count(), tabs);

    await (await driver.findElement(By.css('.document-tab.active .tab-close'))).click();
    await waitFor(() => dialogText(driver, '未保存的更改'), { what: 'the dialog again' });
    await (await dialogButton(driver, '未保存的更改', '放弃保存')).click();
    await waitFor(async () => (await count()) === tabs - 1, { what: 'the tab to close' });
  });
});

describe('closing the window', () => {
  let app;

  before(async () => {
    app = await launchInOwnHome();
  });

  after(async () => {
    await closeAndRemove(app);
  });

  test('the unsaved welcome tab asks for a file: cancelled, the window stays; saved, it closes', async () => {
    const { driver, env, pid, dirs } = app;
    assert.equal((await activeTab(driver)).unsaved, true);
    const welcome = await sourceText(driver);

    app.answerDialogs({ cancel: true });
    pressAltF4(env);
    // The cancelled save dialog ends the close; a close request that the page had not taken over
    // would have ended the program by now.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.ok(processAlive(pid), 'the window closed although its tab was not saved');
    assert.equal((await activeTab(driver)).unsaved, true);

    // Were the first close's dialog not asked, this close would take the cancel and stay open.
    const chosen = join(dirs.work, 'welcome.md');
    app.answerDialogs({ path: chosen });
    pressAltF4(env);
    await waitFor(() => !processAlive(pid), { what: 'the program to end', timeoutMs: 10000 });
    assert.equal(readFileSync(chosen, 'utf8'), welcome);
  });
});
