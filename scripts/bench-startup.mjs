// Start-up benchmark (not a test): over several launches of the program (a fresh home each), without
// a file and with a generated 1 MB and 5 MB Markdown file on the command line, the time from process
// start to the page's first script, to the first frame that shows the workbench, and to a settled
// window (the whole process tree under 2% of one CPU for 500 ms), and the memory (PSS) of the whole
// process tree 5 s after settling. Prints medians with min–max. With QUILLBAY_BIN_BEFORE naming an
// earlier build, its launches alternate with QUILLBAY_BIN's, so that both meet the same machine load.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { binary, launchQuillbay, memoryKb, processTree } from '../tests/e2e/harness.mjs';
import { generateMarkdown } from './lib/markdownCorpus.mjs';

const runs = Number(process.argv[2] ?? 10);
const ticksPerSecond = 100; // USER_HZ on Linux
const bootTime = Number(/btime (\d+)/.exec(readFileSync('/proc/stat', 'utf8'))[1]);
const SETTLE_WINDOW_MS = 500;
const SETTLE_CPU_SHARE = 0.02;
const SAMPLE_MS = 25;
const MEMORY_DELAY_MS = 5000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function processStartMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (bootTime + Number(fields[19]) / ticksPerSecond) * 1000;
}

/** Time on CPU (ns) of every thread of the tree so far; threads that ended keep what they used. */
function cpuMeter(rootPid) {
  const seen = new Map();
  return () => {
    for (const pid of processTree(rootPid)) {
      let tasks = [];
      try {
        tasks = readdirSync(`/proc/${pid}/task`);
      } catch {
        continue; // gone meanwhile
      }
      for (const tid of tasks) {
        try {
          const ns = Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
          seen.set(`${pid}/${tid}`, ns);
        } catch {
          // gone meanwhile
        }
      }
    }
    let total = 0;
    for (const ns of seen.values()) total += ns;
    return total;
  };
}

/** Samples the tree's CPU until a window of SETTLE_WINDOW_MS used less than the share; answers its start. */
async function settledAt(rootPid, timeoutMs = 60_000) {
  const cpu = cpuMeter(rootPid);
  const samples = [];
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    samples.push({ at: Date.now(), ns: cpu() });
    const last = samples[samples.length - 1];
    // the oldest sample that still lies within a window of the last one
    let first = samples.length - 1;
    while (first > 0 && last.at - samples[first - 1].at <= SETTLE_WINDOW_MS) first -= 1;
    const window = last.at - samples[first].at;
    if (window >= SETTLE_WINDOW_MS - SAMPLE_MS && last.ns - samples[first].ns < SETTLE_CPU_SHARE * window * 1e6) {
      return samples[first].at;
    }
    await sleep(SAMPLE_MS);
  }
  throw new Error('the program did not settle');
}

// In the page: waits for the workbench's top bar, then answers the wall time of the next frame.
const FIRST_WORKBENCH_FRAME = `
  const done = arguments[arguments.length - 1];
  const check = () => document.querySelector('.app-shell .topbar')
    ? requestAnimationFrame(() => done(performance.timeOrigin + performance.now()))
    : setTimeout(check, 10);
  check();`;
const FIRST_SCRIPT = `
  const n = performance.getEntriesByType('navigation')[0];
  return n ? performance.timeOrigin + n.domContentLoadedEventStart : 0;`;

async function launchOnce(files, bin) {
  const app = await launchQuillbay({ files, bin });
  try {
    const start = processStartMs(app.pid);
    const settling = settledAt(app.pid);
    await app.driver.manage().setTimeouts({ script: 60_000 });
    const frame = await app.driver.executeAsyncScript(FIRST_WORKBENCH_FRAME);
    const settled = await settling;
    const firstScript = await app.driver.executeScript(FIRST_SCRIPT);
    await sleep(Math.max(0, settled + MEMORY_DELAY_MS - Date.now()));
    return {
      firstScript: firstScript - start,
      frame: frame - start,
      settled: settled - start,
      pss: memoryKb(processTree(app.pid)) / 1024,
    };
  } finally {
    await app.close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const figure = (values, unit) =>
  `${median(values).toFixed(0)} ${unit} (${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)})`;

const folder = mkdtempSync(join(tmpdir(), 'quillbay-bench-startup-'));
try {
  const cases = [{ name: 'no file', files: [] }];
  for (const [name, bytes] of [['1 MB file', 1_000_000], ['5 MB file', 5_000_000]]) {
    const path = join(folder, `${name.replace(' ', '-')}.md`);
    writeFileSync(path, generateMarkdown({ bytes }));
    cases.push({ name, files: [path] });
  }
  const builds = process.env.QUILLBAY_BIN_BEFORE
    ? [{ name: 'before', bin: process.env.QUILLBAY_BIN_BEFORE }, { name: 'after', bin: binary }]
    : [{ name: '', bin: binary }];
  console.log(`start-up over ${runs} launches each, median (min–max); process start has 10 ms resolution`);
  for (const { name, files } of cases) {
    const results = builds.map(() => []);
    for (let i = 0; i < runs; i++) {
      for (const [index, build] of builds.entries()) results[index].push(await launchOnce(files, build.bin));
    }
    for (const [index, build] of builds.entries()) {
      const of = (key) => results[index].map((result) => result[key]);
      console.log(
        `  ${`${name} ${build.name}`.trim().padEnd(16)}: first script ${figure(of('firstScript'), 'ms')}, ` +
          `workbench frame ${figure(of('frame'), 'ms')}, settled ${figure(of('settled'), 'ms')}, PSS ${figure(of('pss'), 'MiB')}`,
      );
    }
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
