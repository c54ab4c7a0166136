// The README's picture is made again by its script from the real program: it runs to the end, leaves
// nothing running, and writes a PNG of the whole window that shows more than an empty surface.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { commandName, processAlive, processTree, stopProcess, waitFor, withTimeout } from './harness.mjs';

const script = join(dirname(fileURLToPath(import.meta.url)), '../../scripts/screenshot.mjs');

test('the screenshot script writes a picture of the workbench window', async (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'quillbay-shot-test-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const output = join(folder, 'workbench.png');

  const child = spawn(process.execPath, [script, output], { stdio: ['ignore', 'pipe', 'pipe'] });
  let said = '';
  child.stdout.on('data', (chunk) => (said += chunk));
  child.stderr.on('data', (chunk) => (said += chunk));
  // Every process the script starts sits below it; whatever is still there at its end was left behind.
  const started = new Set();
  const watch = setInterval(() => {
    for (const pid of processTree(child.pid)) started.add(pid);
  }, 200);
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));
  const code = await withTimeout(exited, 240000, 'the screenshot script did not finish').catch(async (error) => {
    await stopProcess(child.pid, 10000);
    throw error;
  }).finally(() => clearInterval(watch));
  assert.equal(code, 0, said);
  started.delete(child.pid);
  assert.ok(started.size > 0, 'the script started the program');
  // The web view's helpers end shortly after the shell that they serve.
  const left = () => [...started].filter(processAlive).map((pid) => `${pid} ${commandName(pid)}`);
  await waitFor(() => left().length === 0, { what: 'the started processes to end', timeoutMs: 15000 }).catch(() => {});
  assert.deepEqual(left(), [], 'nothing the script started is left running');

  const png = readFileSync(output);
  assert.deepEqual([...png.subarray(1, 4)], [...Buffer.from('PNG')]);
  // IHDR: the window's default size, not a cropped part of it
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1440, 900]);
  const colours = Number(execFileSync('identify', ['-format', '%k', output], { encoding: 'utf8' }));
  assert.ok(colours > 32, `a picture of ${colours} colours is no picture of the workbench`);
});
