// Start-up benchmark: time from process start to the page's first script, and the peak memory of
// all Quillbay processes (the shell and its WebKit helpers), over several launches.
import { readFileSync } from 'node:fs';
import { launchQuillbay, memoryKb, processTree, waitFor } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 10);
const ticksPerSecond = 100; // USER_HZ on Linux
const bootTime = Number(/btime (\d+)/.exec(readFileSync('/proc/stat', 'utf8'))[1]);

function processStartMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (bootTime + Number(fields[19]) / ticksPerSecond) * 1000;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const startups = [];
const peaks = [];
for (let i = 0; i < runs; i++) {
  const app = await launchQuillbay();
  try {
    const firstScript = await waitFor(
      () => app.driver.executeScript(
        'const n = performance.getEntriesByType("navigation")[0]; return n && n.domContentLoadedEventStart > 0 && performance.timeOrigin + n.domContentLoadedEventStart;'),
      { what: 'the first script' },
    );
    startups.push(firstScript - processStartMs(app.pid));
    let peak = 0;
    const until = Date.now() + 2000;
    while (Date.now() < until) {
      peak = Math.max(peak, memoryKb(processTree(app.pid)));
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    peaks.push(peak);
  } finally {
    await app.close();
  }
}
console.log(`start-up to first script: median ${median(startups).toFixed(0)} ms (runs: ${startups.map((v) => v.toFixed(0)).join(', ')}; process start has 10 ms resolution)`);
console.log(`peak memory (PSS) of all Quillbay processes: median ${(median(peaks) / 1024).toFixed(0)} MB (max ${(Math.max(...peaks) / 1024).toFixed(0)} MB)`);
