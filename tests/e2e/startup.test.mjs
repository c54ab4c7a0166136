// The window opens and its page, scripts, stylesheet and icon come from the table inside the binary.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { binary, launchQuillbay, waitFor } from './harness.mjs';

let app;
let lonelyDir;

before(async () => {
  // A copy of the binary in an empty folder: nothing of the interface can come from disk.
  lonelyDir = mkdtempSync(join(tmpdir(), 'quillbay-alone-'));
  const lonely = join(lonelyDir, 'quillbay');
  copyFileSync(binary, lonely);
  chmodSync(lonely, 0o755);
  app = await launchQuillbay({ bin: lonely, cwd: lonelyDir });
});

after(async () => {
  await app?.close();
  rmSync(lonelyDir, { recursive: true, force: true });
});

test('the page comes from our own origin and shows the interface', async () => {
  const { driver } = app;
  await waitFor(() => driver.executeScript('return document.readyState === "complete"'), { what: 'page load' });
  assert.equal(await driver.executeScript('return location.origin'), 'quillbay://localhost');
  assert.equal(await driver.getTitle(), 'Quillbay');
  // The start-up screen comes first; the workbench, with the product's name in its bar, follows.
  const text = await waitFor(
    async () => {
      const shown = await driver.executeScript('return document.querySelector("#app")?.innerText ?? ""');
      return shown.includes('Quillbay') && shown;
    },
    { what: 'the interface to show the workbench' },
  );
  assert.match(text, /Quillbay/);
});

test('every script and stylesheet of the page loaded from the embedded table', async () => {
  const resources = await app.driver.executeScript(`
    return [...document.querySelectorAll('script[src], link[rel=stylesheet], link[rel=icon]')]
      .map((el) => el.src || el.href);`);
  assert.ok(resources.length >= 2, `expected the module script and the stylesheet, got ${resources}`);
  for (const url of resources) assert.match(url, /^quillbay:\/\/localhost\/assets\/|^quillbay:\/\/localhost\/[^/]+\.svg$/);
  const statuses = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const urls = arguments[0];
    Promise.all(urls.map((u) => fetch(u).then((r) => [r.status, r.headers.get('content-type')])))
      .then(done, (e) => done(String(e)));`, resources);
  for (const [status] of statuses) assert.equal(status, 200);
  assert.ok(statuses.some(([, type]) => type === 'text/javascript'), JSON.stringify(statuses));
  assert.ok(statuses.some(([, type]) => type === 'text/css'), JSON.stringify(statuses));
});

test('paths the table lacks fall back to the entry page, and hostile paths read nothing else', async () => {
  const answers = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const paths = ['/', '/a/route/of/the/page', '/%zz', '/%FF%FE', '/assets/..%2F..%2Findex.html', '/../../etc/passwd'];
    Promise.all(paths.map((p) => fetch(p).then(async (r) => [p, r.status, (await r.text()).includes('id="app"')])))
      .then(done, (e) => done(String(e)));`);
  for (const [path, status, isEntryPage] of answers) {
    assert.equal(status, 200, path);
    assert.ok(isEntryPage, `${path} should be answered with the entry page`);
  }
});
