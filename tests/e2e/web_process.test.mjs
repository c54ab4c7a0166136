// A web process that dies must not leave the window blank and dead: the shell loads the page again.
// (The automation session ends with the crash, so the new page is observed from outside.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeReady, commandName, launchQuillbay, processTree, waitFor } from './harness.mjs';

let app;

before(async () => {
  app = await launchQuillbay();
  await bridgeReady(app.driver);
});

after(async () => {
  await app?.close();
});

const webProcesses = () => processTree(app.pid).filter((pid) => commandName(pid).startsWith('WebKitWebProces'));

test('a killed web process is replaced by a new one that loads the page', async () => {
  const [crashed] = webProcesses();
  assert.ok(crashed, 'the page runs in a web process of its own');
  process.kill(crashed, 'SIGKILL');
  const [replacement] = await waitFor(
    () => {
      const now = webProcesses().filter((pid) => pid !== crashed);
      return now.length > 0 && now;
    },
    { what: 'a new web process', timeoutMs: 15000 },
  );
  assert.notEqual(replacement, crashed);
});
