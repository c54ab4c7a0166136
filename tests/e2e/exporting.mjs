// Exporting through the real program's export dialog, with the save dialog answered by the test build's
// dialog script, and reading the written files back (poppler, the PNG's own bytes, Chromium).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInflate } from 'node:zlib';
import { clickAtRest, launchQuillbay, makeHome, waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { chromium } = createRequire(join(here, '../../web/package.json'))('playwright-core');

export const launchChromium = () =>
  chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'] });

/**
 * A launch with the documents `files` (name → text) written into its work folder, `prepare(work)` run
 * first, and every file opened; the last one is the active tab. Exports go into `out`.
 */
export async function startExporting(files, { prepare = () => {}, extraArgs = [] } = {}) {
  const dirs = makeHome();
  const work = dirs.work;
  const out = join(work, 'out');
  mkdirSync(out);
  prepare(work);
  for (const [name, text] of Object.entries(files)) writeFileSync(join(work, name), text);
  const script = join(dirs.root, 'dialog-answers.jsonl');
  writeFileSync(script, '');
  const answerDialogs = (...answers) => appendFileSync(script, answers.map((a) => `${JSON.stringify(a)}\n`).join(''));
  const names = Object.keys(files);
  const app = await launchQuillbay({
    dirs,
    files: names.map((name) => join(work, name)),
    extraArgs: [`--dialog-script=${script}`, ...extraArgs],
  });
  const run = (script, ...args) => app.driver.executeScript(script, ...args);
  const activeTabName = () => run("return document.querySelector('.document-tab.active .tab-main span')?.textContent ?? null");
  const dialogShown = () => run("return document.querySelector('.n-card.compact-modal') !== null");
  const messages = () => run("return [...document.querySelectorAll('.n-message__content')].map((m) => m.textContent)");
  await waitFor(() => activeTabName().then((name) => name === names.at(-1)), { what: 'the last tab', timeoutMs: 20000 });

  async function activate(name) {
    await clickAtRest(app.driver, '.document-tab .tab-main', name);
    await waitFor(() => activeTabName().then((active) => active === name), { what: `the tab ${name}` });
  }

  /** Picks `label` in the dialog's `nth` select; the options are clicked from the page, once listed. */
  async function pick(nth, label) {
    await waitFor(
      () =>
        run(
          `const [nth, label] = arguments;
           const select = document.querySelector('.compact-modal .form-stack label:nth-of-type(' + nth + ') .n-base-selection');
           const option = () => [...document.querySelectorAll('.n-base-select-option')].find((o) => o.textContent.trim() === label);
           if (!select) return false;
           if (!option()) select.click();
           option()?.click();
           return select.textContent.includes(label);`,
          nth,
          label,
        ),
      { what: `${label} chosen` },
    );
  }

  /** Opens the export dialog (when closed) and picks the format and, for PNG, the preset. */
  async function choose(format, ratio) {
    if (!(await dialogShown())) await clickAtRest(app.driver, '.topbar-actions .wide-action', '导出');
    await waitFor(dialogShown, { what: 'the export dialog', timeoutMs: 20000 });
    await pick(1, format);
    if (ratio) await pick(2, ratio);
    // The menus are gone before anything else is clicked.
    await waitFor(
      () => run("return [...document.querySelectorAll('.n-base-select-menu')].every((menu) => menu.getClientRects().length === 0)"),
      { what: 'the menus to close' },
    );
  }

  const pressExport = () => clickAtRest(app.driver, '.compact-modal .modal-actions button', '导出');

  /** Exports as `format` into `out/name`; waits for "导出完成" (failing on "导出失败") and answers the path. */
  async function exportTo(name, format, ratio, { timeoutMs = 60000 } = {}) {
    const path = join(out, name);
    // The last export's message goes first, so that the next one is this export's.
    await waitFor(async () => (await messages()).length === 0, { what: 'the messages to fade' });
    await choose(format, ratio);
    answerDialogs({ path });
    await pressExport();
    const shown = await waitFor(
      async () => {
        const texts = await messages();
        return texts.find((text) => text.startsWith('导出失败')) ?? texts.find((text) => text === '导出完成');
      },
      { what: `the ${format} export`, timeoutMs },
    );
    assert.equal(shown, '导出完成');
    assert.equal(await dialogShown(), false);
    assert.ok(existsSync(path), `${path} written`);
    return path;
  }

  /** Notes in the page when the Export button has been loading and no longer is: one export ran. */
  function watchExportRun() {
    return run(`
      const button = [...document.querySelectorAll('.compact-modal .modal-actions button')].find((b) => b.textContent.trim() === '导出');
      let loading = false;
      window.exportRunEnded = false;
      new MutationObserver(() => {
        if (button.classList.contains('n-button--loading')) loading = true;
        else if (loading) window.exportRunEnded = true;
      }).observe(button, { attributes: true, attributeFilter: ['class'] });`);
  }

  return {
    app,
    dirs,
    work,
    out,
    answerDialogs,
    activate,
    choose,
    pressExport,
    exportTo,
    watchExportRun,
    dialogShown,
    messages,
    async close() {
      await app.close();
      rmSync(dirs.root, { recursive: true, force: true });
    },
  };
}

/** The PNG's size from its IHDR, its rows counted and the last row with ink, read streaming. */
export async function scanPng(path) {
  const bytes = readFileSync(path);
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  const rowBytes = 1 + width * 3;
  let row = 0;
  let offset = 0;
  let inked = false;
  let lastInk = -1;
  const inflate = createInflate();
  await new Promise((resolve, reject) => {
    inflate.on('data', (chunk) => {
      for (const byte of chunk) {
        // Our own rows carry the filter 0: every byte after the first of a row is a channel value.
        if (offset > 0 && byte < 128) inked = true;
        if (++offset === rowBytes) {
          if (inked) lastInk = row;
          row++;
          offset = 0;
          inked = false;
        }
      }
    });
    inflate.on('end', resolve);
    inflate.on('error', reject);
    for (let at = 8; at < bytes.length; ) {
      const length = bytes.readUInt32BE(at);
      if (bytes.toString('latin1', at + 4, at + 8) === 'IDAT') inflate.write(bytes.subarray(at + 8, at + 8 + length));
      at += 12 + length;
    }
    inflate.end();
  });
  return { width, height, rows: row, lastInk };
}

export function pdfPages(path) {
  const info = execFileSync('pdfinfo', [path], { encoding: 'utf8' });
  return { pages: Number(/Pages:\s+(\d+)/.exec(info)[1]), a4: /Page size:\s+595\.\d+ x 841\.\d+ pts \(A4\)/.test(info) };
}

/** Each page's darkest grey, rendered at a low resolution into `scratch`. */
export function pageInk(path, scratch) {
  const prefix = join(scratch, 'ink');
  execFileSync('pdftoppm', ['-r', '12', '-gray', path, prefix]);
  return readdirSync(scratch)
    .filter((file) => file.startsWith('ink-') && file.endsWith('.pgm'))
    .sort()
    .map((file) => {
      const image = readFileSync(join(scratch, file));
      const header = image.toString('latin1', 0, 40).match(/^P5\s+\d+\s+\d+\s+\d+\s/)[0];
      rmSync(join(scratch, file));
      return Math.min(...image.subarray(header.length));
    });
}

/** Opens a local file in Chromium with every request but to the `allowed` prefixes refused. */
export async function openInChromium(browser, path, allowed = []) {
  const context = await browser.newContext();
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith('file:') || allowed.some((prefix) => url.startsWith(prefix))) return route.continue();
    return route.abort();
  });
  const page = await context.newPage();
  await page.goto(`file://${path}`);
  return { page, close: () => context.close() };
}
