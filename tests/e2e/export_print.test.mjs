// Printing from the export dialog in the real program. WebKit ignores print() in a view that automation
// controls, so a driven launch only reads where the controls are and how they look; a second launch
// without the driver is then clicked through with xdotool, each click once the screen shows what the
// driven launch showed, and the test build's print answer writes the frame's page into a PDF.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { binary, clickAtRest, environmentFor, launchQuillbay, makeHome, restingElement, startDisplay, stopProcess, waitFor } from './harness.mjs';
import { mainWindowId, xdotool } from './desktop.mjs';

const REPORT = [
  '# 打印报告 Print report',
  '',
  '## 第二节 Second part',
  '',
  '| 名称 | 数量 |',
  '|---|---|',
  '| 苹果 apples | 3 |',
  '',
].join('\n');

let display;
let dirs;
let plain;

before(async () => {
  display = await startDisplay();
  dirs = makeHome();
  writeFileSync(join(dirs.work, 'report.md'), REPORT);
});

after(async () => {
  if (plain) await stopProcess(plain.pid);
  await display?.stop();
  if (dirs) rmSync(dirs.root, { recursive: true, force: true });
});

/** What the window shows in the box of `size` around `point` (window coordinates): a hash and its number of colours. */
function look(env, window, [x, y], [width, height] = [64, 20]) {
  const crop = `${width}x${height}+${x - width / 2}+${y - height / 2}`;
  const text = execFileSync('import', ['-window', window, '-crop', crop, '-format', '%# %k', 'info:'], { env, encoding: 'utf8' });
  const [hash, colours] = text.trim().split(' ');
  return { hash, colours: Number(colours) };
}

/** Waits until the box around `point` looks the same twice running and `fits`; answers that look. */
function steadyLook(env, window, point, fits, what, timeoutMs = 10000) {
  let last = null;
  return waitFor(
    () => {
      const now = look(env, window, point);
      const steady = last !== null && now.hash === last.hash;
      last = now;
      return steady && fits(now) ? now : null;
    },
    { what, intervalMs: 250, timeoutMs },
  );
}

function pdfReadable(path) {
  try {
    execFileSync('pdfinfo', [path], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

/**
 * In a driven launch: the centres of the controls in window coordinates, and how each spot looks
 * once the step before it is done (the document open, the dialog open, the menu open, printing
 * chosen), for the undriven launch to wait on.
 */
async function readControls() {
  const app = await launchQuillbay({ display: display.display, dirs, files: [join(dirs.work, 'report.md')] });
  try {
    const centreOf = (selector, text) =>
      app.driver.executeScript(
        `const [selector, text] = arguments;
         const element = [...document.querySelectorAll(selector)].find((e) => text === null || e.textContent.trim() === text);
         const r = element.getBoundingClientRect();
         return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`,
        selector,
        text ?? null,
      );
    // The top bar changes while the start-up opens the file: the untitled welcome tab's Save button
    // goes, and the buttons beside it move.
    await waitFor(
      () =>
        app.driver.executeScript(
          `return document.querySelector('.filename-input')?.value === 'report.md' && document.querySelector('.markdown-body table') !== null
             && document.querySelector('.topbar-actions .wide-action') !== null`,
        ),
      { what: 'report.md open', timeoutMs: 20000 },
    );
    // Positions change once the text's fonts have loaded.
    await app.driver.executeAsyncScript(
      'const done = arguments[0]; document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));',
    );
    const window = mainWindowId(app.env);
    const steady = (point, what) => steadyLook(app.env, window, point, () => true, what);
    const exportButton = await centreOf('.topbar-actions .wide-action', '导出');
    const ready = await steady(exportButton, 'the Export button');
    await clickAtRest(app.driver, '.topbar-actions .wide-action', '导出');
    await restingElement(app.driver, "return document.querySelector('.compact-modal .modal-actions .n-button--primary-type')", [], 'the dialog');
    const confirm = await centreOf('.compact-modal .modal-actions button', '导出');
    const select = await centreOf('.compact-modal .form-stack .n-base-selection');
    const dialogShown = await steady(confirm, 'the dialog');
    await clickAtRest(app.driver, '.compact-modal .form-stack .n-base-selection');
    await restingElement(app.driver, "return document.querySelector('.n-base-select-menu')", [], 'the format menu');
    const option = await centreOf('.n-base-select-option', '打印 / PDF（文字版）');
    const menuShown = await steady(option, 'the format menu');
    await clickAtRest(app.driver, '.n-base-select-option', '打印 / PDF（文字版）');
    await waitFor(
      () =>
        app.driver.executeScript(
          `return !document.querySelector('.n-base-select-menu')?.getClientRects().length
             && document.querySelector('.compact-modal .form-stack .n-base-selection')?.textContent.includes('打印')`,
        ),
      { what: 'printing chosen' },
    );
    const printChosen = await steady(select, 'printing chosen');
    return {
      ready: { at: exportButton, look: ready },
      clicks: [
        { point: exportButton, then: { at: confirm, look: dialogShown } },
        { point: select, then: { at: option, look: menuShown } },
        { point: option, then: { at: select, look: printChosen } },
      ],
      confirm,
    };
  } finally {
    await app.close();
  }
}

test('printing from the export dialog writes the page into a PDF with the headings and the table', async () => {
  const { ready, clicks, confirm } = await readControls();
  const script = join(dirs.root, 'print-answers.jsonl');
  const pdf = join(dirs.root, 'printed.pdf');
  writeFileSync(script, `${JSON.stringify({ print: pdf })}\n`);
  const env = environmentFor(display.display, dirs);
  plain = spawn(binary, [`--dialog-script=${script}`, join(dirs.work, 'report.md')], { env, stdio: 'ignore' });

  const window = await waitFor(
    () => {
      try {
        return mainWindowId(env) || null;
      } catch {
        return null;
      }
    },
    { what: 'the window', timeoutMs: 20000 },
  );
  const click = ([x, y]) => xdotool(env, 'mousemove', '--window', window, '--sync', String(x), String(y), 'click', '1');
  const showsAsDriven = ({ at, look }, what) =>
    steadyLook(env, window, at, ({ hash }) => hash === look.hash, `${what} as in the driven launch`, 30000);
  // Each click once, when the screen shows what the driven launch showed before it.
  await showsAsDriven(ready, 'report.md open');
  for (const [index, { point, then }] of clicks.entries()) {
    click(point);
    await showsAsDriven(then, `the effect of click ${index + 1}`);
  }
  click(confirm);

  // Whole once poppler reads it.
  await waitFor(() => existsSync(pdf) && statSync(pdf).size > 0 && pdfReadable(pdf), { what: 'the printed PDF', timeoutMs: 60000 });
  const text = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' });
  // poppler reads some CJK glyphs of the printed fonts as other code points; the Latin words are exact.
  for (const expected of ['Print report', 'Second part', 'apples']) assert.ok(text.includes(expected), `${expected} in ${text}`);
});
