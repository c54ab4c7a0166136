// How the real program draws under Xvfb, where the only OpenGL would be Mesa's software rasterizer:
// it takes the CPU path, its web processes inherit that choice, the workbench is drawn, and typing
// still reaches the file.
import { test, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { commandName, launchQuillbay, makeHome, processTree, waitFor } from './harness.mjs';
import { SOURCE_INPUT, sourceText } from './sourceEditor.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By, Key } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

const environmentOf = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
  } catch {
    return [];
  }
};

describe('drawing without graphics hardware', () => {
  const dirs = makeHome();
  const document = join(dirs.work, 'notes.md');
  let app;

  after(async () => {
    await app?.close();
    rmSync(dirs.root, { recursive: true, force: true });
  });

  test('the web views draw with the CPU, the workbench is drawn, and typing reaches the file', async () => {
    assert.equal(process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING, undefined, 'the suite runs without a choice of its own');
    writeFileSync(document, '# Notes\n\nSome text to draw.\n');
    app = await launchQuillbay({ dirs, files: [document] });
    const { driver } = app;
    await waitFor(async () => (await sourceText(driver))?.startsWith('# Notes'), {
      what: 'the document in the editor',
      timeoutMs: 20000,
    });
    assert.equal(await driver.executeScript('return window.__QUILLBAY_DRAWING_PATH__'), 'cpu');

    const webProcesses = processTree(app.pid).filter((pid) => commandName(pid).startsWith('WebKitWebProces'));
    assert.ok(webProcesses.length > 0, 'a web process runs');
    for (const pid of webProcesses) {
      assert.ok(environmentOf(pid).includes('WEBKIT_SKIA_ENABLE_CPU_RENDERING=1'), `web process ${pid} draws with the CPU`);
    }

    // Drawn: the screen holds the workbench's many colours, not one blank fill. The screen is read
    // from the display itself, as a person sees it (the driver's own snapshot can stall here).
    const shot = join(dirs.root, 'shot.png');
    execFileSync('import', ['-window', 'root', shot], { env: app.env, timeout: 30000 });
    const colours = Number(execFileSync('identify', ['-format', '%k', shot], { encoding: 'utf8' }));
    assert.ok(colours > 50, `the screenshot has ${colours} colours`);

    const area = await driver.findElement(By.css(SOURCE_INPUT));
    await area.click();
    await area.sendKeys(Key.chord(Key.CONTROL, Key.END));
    await area.sendKeys('typed');
    await waitFor(() => readFileSync(document, 'utf8') === '# Notes\n\nSome text to draw.\ntyped', { what: 'the autosave' });
  });
});
