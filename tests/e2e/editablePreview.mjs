// The program started on one Markdown file of a private home, with preview editing switched on
// from the top bar, as a user does before editing in the live preview.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchQuillbay, makeHome, waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

/**
 * Writes `text` to `name` in a new home, opens it from the command line and waits until the page
 * expression `shown` holds (a start failure ends the wait with its message); answers the launch,
 * the file's path and `close`, which ends the program and removes the home. `timeoutMs` bounds the
 * wait for `shown`.
 */
export async function launchEditablePreview({ name, text, shown, what, timeoutMs = 20000 }) {
  const home = makeHome();
  const file = join(home.work, name);
  writeFileSync(file, text);
  const app = await launchQuillbay({ dirs: home, files: [file] });
  const close = async () => {
    await app.close();
    rmSync(home.root, { recursive: true, force: true });
  };
  try {
    const started = await waitFor(
      () => app.driver.executeScript(`return (${shown}) || document.querySelector('.error-state')?.innerText || false`),
      { what, timeoutMs },
    );
    assert.equal(started, true, `the start failed: ${started}`);
    await app.driver.findElement(By.css('.topbar button[aria-label="预览区编辑"]')).click();
    await waitFor(() => app.driver.executeScript(`return document.querySelector('.markdown-body').isContentEditable`), {
      what: 'the editable preview',
    });
  } catch (error) {
    await close();
    throw error;
  }
  return { app, file, close };
}
