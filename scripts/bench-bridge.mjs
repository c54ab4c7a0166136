// Bridge benchmark: the round trip of small sequential calls, and 10 MB through the bridge each way.
// Not a test: it prints figures, it asserts nothing.
import { join } from 'node:path';
import { launchQuillbay, waitFor } from '../tests/e2e/harness.mjs';

const calls = Number(process.argv[2] ?? 1000);
const app = await launchQuillbay();
try {
  const { driver } = app;
  await waitFor(() => driver.executeScript('return document.readyState === "complete" && !!window.__QUILLBAY_INTERNALS__'), {
    what: 'the page and its bridge',
  });
  const figures = await driver.executeAsyncScript(
    `const [calls, path] = arguments;
     const done = arguments[arguments.length - 1];
     const Q = window.__QUILLBAY_INTERNALS__;
     const time = async (run) => { const start = performance.now(); await run(); return performance.now() - start; };
     (async () => {
       const headers = { path: encodeURIComponent(path) };
       const big = new Uint8Array(10 * 1024 * 1024).map((_, i) => i & 255);
       // One of each first, so the figures leave out the first call's set-up.
       await Q.invoke('plugin:fs|exists', { path });
       await Q.invoke('plugin:fs|write_file', new Uint8Array(1), { headers });
       const onMain = await time(async () => { for (let i = 0; i < calls; i++) await Q.invoke('startup_files'); });
       const onWorker = await time(async () => { for (let i = 0; i < calls; i++) await Q.invoke('plugin:fs|exists', { path }); });
       const median = async (run) => {
         const times = [];
         for (let i = 0; i < 5; i++) times.push(await time(run));
         return times.sort((a, b) => a - b)[2];
       };
       const write = await median(() => Q.invoke('plugin:fs|write_file', big, { headers }));
       const read = await median(() => Q.invoke('plugin:fs|read_file', { path }));
       return { onMain: onMain / calls, onWorker: onWorker / calls, write, read };
     })().then(done, (error) => done({ error: String(error) }));`,
    calls,
    join(app.dirs.work, 'bench.bin'),
  );
  if (figures.error) throw new Error(figures.error);
  console.log(`bridge: ${calls} sequential small calls, per call: ${figures.onMain.toFixed(3)} ms answered on the main thread (startup_files), ${figures.onWorker.toFixed(3)} ms through a worker (plugin:fs|exists)`);
  console.log(`bridge: 10 MB write_file ${figures.write.toFixed(1)} ms (atomic and durable), 10 MB read_file ${figures.read.toFixed(1)} ms (median of 5)`);
} finally {
  await app.close();
}
