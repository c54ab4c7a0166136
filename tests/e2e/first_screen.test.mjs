// The first screen in the real shell, once start-up has settled (welcome document drawn: its diagram,
// its formula, the editor's text; the web view's overlay scroll bars faded out), held against a
// reference picture of the window's page taken before start-up was reordered for speed. However
// start-up is ordered, what the user ends up seeing must not change.
// QUILLBAY_WRITE_REFERENCE=1 writes the picture of this build as the new reference.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchQuillbay, waitFor } from './harness.mjs';

const referencePath = join(dirname(fileURLToPath(import.meta.url)), 'reference', 'first-screen.png');
const writeReference = process.env.QUILLBAY_WRITE_REFERENCE === '1';
// Anti-aliasing may differ in a handful of pixels; a moved or missing element is thousands.
const MAX_DIFFERING_SHARE = 0.0005;

let app;

before(async () => {
  app = await launchQuillbay();
});

after(async () => {
  await app?.close();
});

// In the page: the share of pixels of two PNG pictures (base64) that differ by more than 24 in a
// channel, and the box around them; decoded by the page itself, so no image library is needed.
const DIFFERENCE = `
  const [a, b, done] = arguments;
  const load = async (base64) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + base64;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(image, 0, 0);
    return context.getImageData(0, 0, image.width, image.height);
  };
  Promise.all([load(a), load(b)]).then(([first, second]) => {
    if (first.width !== second.width || first.height !== second.height) {
      return done({ share: 1, box: 'size ' + first.width + 'x' + first.height + ' against ' + second.width + 'x' + second.height });
    }
    let differing = 0, left = Infinity, top = Infinity, right = -1, bottom = -1;
    for (let i = 0; i < first.data.length; i += 4) {
      for (let channel = 0; channel < 3; channel++) {
        if (Math.abs(first.data[i + channel] - second.data[i + channel]) > 24) {
          differing += 1;
          const x = (i / 4) % first.width, y = Math.floor(i / 4 / first.width);
          left = Math.min(left, x); top = Math.min(top, y); right = Math.max(right, x); bottom = Math.max(bottom, y);
          break;
        }
      }
    }
    done({ share: differing / (first.width * first.height), box: differing ? left + ',' + top + '–' + right + ',' + bottom : '' });
  }, (error) => done({ share: 1, box: String(error) }));`;

// WebKitGTK's driver takes a screenshot with the page's next drawing, and a page at rest draws
// nothing: a faint 1 px element, gone after two frames, gives it one.
async function screenshot(driver) {
  await driver.executeScript(`const dot = document.createElement('div');
    dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;pointer-events:none';
    document.body.append(dot);
    requestAnimationFrame(() => requestAnimationFrame(() => dot.remove()));`);
  return driver.takeScreenshot();
}

test('the settled first screen looks as it always did', async () => {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 30_000 });
  await waitFor(
    () =>
      driver.executeScript(`return !!document.querySelector('.app-shell .topbar')
        && !!document.querySelector('.markdown-body .mermaid svg')
        && !!document.querySelector('.markdown-body .quillbay-katex .katex')
        && document.fonts.status === 'loaded'`),
    { timeoutMs: 30_000, what: 'the welcome document, drawn' },
  );
  if (writeReference) {
    // the overlay scroll bars fade out within seconds of the first frame
    await new Promise((resolve) => setTimeout(resolve, 8000));
    mkdirSync(dirname(referencePath), { recursive: true });
    writeFileSync(referencePath, Buffer.from(await screenshot(driver), 'base64'));
  }
  assert.ok(existsSync(referencePath), `reference picture ${referencePath}`);
  const reference = readFileSync(referencePath).toString('base64');
  // Settling includes the scroll bars' fade, so the screen is looked at until it matches.
  let last;
  try {
    await waitFor(
      async () => {
        last = await driver.executeAsyncScript(DIFFERENCE, await screenshot(driver), reference);
        return last.share < MAX_DIFFERING_SHARE;
      },
      { timeoutMs: 20_000, intervalMs: 500, what: 'the first screen to match its reference' },
    );
  } catch (error) {
    assert.fail(`${error.message}: ${(100 * last.share).toFixed(3)} % of the pixels differ, in ${last.box}`);
  }
});
