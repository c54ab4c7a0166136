// Start-up benchmark (not a test), against the floor that the platform sets: a bare GTK 3 window with
// one WebKitGTK 4.1 view loading a one-line page, built here from scripts/lib/bareWebView.c and drawing
// as the shell draws. Every launch has its own Xvfb + openbox and a fresh home.
//
// Plain launches (no driver, nothing in the page) give, from the moment of the launch:
//   - window mapped: the first top-level window mapped on the display (scripts/lib/mapWatch.c);
//   - first pause: the start of the first 500 ms in which the process tree used under 5 % of one CPU;
//   - at rest: the start of the first such quiet 500 ms after which no 500 ms is busy any more,
//     watched until 10 s after the launch;
//   - the tree's CPU over the 5 s after rest, and its PSS 5 s after rest;
//   - the tree's CPU in 500 ms steps (the time line).
// Driven launches (WebKitWebDriver, the test build's "--page-probe" running scripts/lib/startupProbe.js
// at document start) give the page's time line: navigation start (the shell's own time before the
// page), the entry script, the mount, the database's load, the first workbench frame, the first
// rendered block, the typeset formula and the drawn diagram; and the main thread's longest hold.
//
// Usage: node scripts/bench-startup.mjs [runs]; one warm-up launch of each kind precedes the runs;
// STARTUP_NO_FILE_ONLY=1 leaves out the launches with a 1 MB and a 5 MB file.
// With QUILLBAY_BIN_BEFORE naming an earlier test build, its launches alternate with QUILLBAY_BIN's.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  binary,
  environmentFor,
  launchQuillbay,
  makeHome,
  memoryKb,
  processTree,
  startDisplay,
  stopProcess,
} from '../tests/e2e/harness.mjs';
import { generateMarkdown } from './lib/markdownCorpus.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 5);
const ticksPerSecond = 100; // USER_HZ on Linux
const bootTime = Number(/btime (\d+)/.exec(readFileSync('/proc/stat', 'utf8'))[1]);
const WINDOW_MS = 500;
const QUIET_CPU_SHARE = 0.05;
const WATCH_MS = 10_000;
const SAMPLE_MS = 25;
const MEMORY_DELAY_MS = 5000;
const PAGE_WATCH_MS = 8000;
const LONG_TASK_MS = 100;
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
          seen.set(`${pid}/${tid}`, Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]));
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

/** The CPU used between two times (ms after launch), interpolated between the samples around them. */
function cpuBetween(samples, from, to) {
  const at = (time) => {
    let i = 1;
    while (i < samples.length - 1 && samples[i].at < time) i++;
    const [a, b] = [samples[i - 1], samples[i]];
    if (b.at === a.at) return b.ns;
    const share = Math.min(1, Math.max(0, (time - a.at) / (b.at - a.at)));
    return a.ns + share * (b.ns - a.ns);
  };
  return at(to) - at(from);
}

/**
 * From CPU samples ({at: ms after launch, ns}): the first quiet window's start, the start of the
 * first quiet window after which every window is quiet (null when that never came), and the busy
 * share of one CPU per step of WINDOW_MS.
 */
function restOf(samples, watchMs = WATCH_MS) {
  const quiet = (start) => cpuBetween(samples, start, start + WINDOW_MS) < QUIET_CPU_SHARE * WINDOW_MS * 1e6;
  let firstPause = null;
  let rest = null;
  for (let start = 0; start + WINDOW_MS <= watchMs; start += SAMPLE_MS) {
    if (quiet(start)) {
      firstPause ??= start;
      rest ??= start;
    } else {
      rest = null;
    }
  }
  const steps = [];
  for (let start = 0; start + WINDOW_MS <= watchMs; start += WINDOW_MS) {
    steps.push(cpuBetween(samples, start, start + WINDOW_MS) / (WINDOW_MS * 1e6));
  }
  return { firstPause, rest, steps };
}

// ---- programs built here -------------------------------------------------------------------------

const buildFolder = mkdtempSync(join(tmpdir(), 'quillbay-bench-startup-'));
const pkg = (flag, packages) => execFileSync('pkg-config', [flag, ...packages], { encoding: 'utf8' }).trim().split(/\s+/);
function compile(source, output, packages, libraries = []) {
  const flags = packages.length ? pkg('--cflags', packages) : [];
  const libs = packages.length ? pkg('--libs', packages) : [];
  execFileSync('cc', ['-O2', '-o', output, ...flags, join(here, 'lib', source), ...libs, ...libraries]);
  return output;
}
const bareView = compile('bareWebView.c', join(buildFolder, 'bare-web-view'), ['gtk+-3.0', 'webkit2gtk-4.1']);
const mapWatch = compile('mapWatch.c', join(buildFolder, 'map-watch'), [], ['-lX11']);
const probeFile = join(here, 'lib', 'startupProbe.js');

// ---- plain launches -------------------------------------------------------------------------------

/** Starts the map watcher on `env`'s display; answers the wall times of the maps it reports. */
async function watchMaps(env) {
  const watcher = spawn(mapWatch, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const maps = [];
  let text = '';
  await new Promise((resolve, reject) => {
    watcher.stdout.on('data', (chunk) => {
      text += chunk;
      const lines = text.split('\n');
      text = lines.pop();
      for (const line of lines) line === 'ready' ? resolve() : maps.push(Number(line));
    });
    watcher.once('exit', (code) => reject(new Error(`the map watcher ended with ${code}`)));
  });
  return { maps, stop: () => stopProcess(watcher.pid) };
}

/** One launch of `command` without a driver, watched for WATCH_MS; its figures from the launch on. */
async function plainLaunch(command, args) {
  const display = await startDisplay();
  const dirs = makeHome();
  const env = environmentFor(display.display, dirs);
  const watcher = await watchMaps(env);
  let pids = [];
  try {
    const launchedAt = Date.now();
    const child = spawn(command, args, { env, cwd: dirs.work, stdio: 'ignore' });
    const cpu = cpuMeter(child.pid);
    const samples = [];
    const memory = [];
    while (Date.now() - launchedAt < WATCH_MS + SAMPLE_MS) {
      const at = Date.now() - launchedAt;
      samples.push({ at, ns: cpu() });
      if (memory.length === 0 || at - memory[memory.length - 1].at >= 250) {
        memory.push({ at, kb: memoryKb(processTree(child.pid)) });
      }
      await sleep(SAMPLE_MS);
    }
    const { firstPause, rest, steps } = restOf(samples);
    const restOrEnd = rest ?? WATCH_MS;
    const after = restOrEnd + MEMORY_DELAY_MS;
    while (Date.now() - launchedAt < after) {
      samples.push({ at: Date.now() - launchedAt, ns: cpu() });
      await sleep(SAMPLE_MS);
    }
    const memoryAfter =
      memory.find((sample) => sample.at >= after)?.kb ?? memoryKb(processTree(child.pid));
    pids = processTree(child.pid);
    return {
      mapped: watcher.maps.length ? watcher.maps[0] - launchedAt : null,
      firstPause,
      rest,
      cpuAfterRest: cpuBetween(samples, restOrEnd, after) / (MEMORY_DELAY_MS * 1e6),
      pss: memoryAfter / 1024,
      steps,
    };
  } finally {
    for (const pid of pids.reverse()) await stopProcess(pid);
    await watcher.stop();
    await display.stop();
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

// ---- driven launches -----------------------------------------------------------------------------

const READ_PROBE = `
  const navigation = performance.getEntriesByType('navigation')[0];
  const scripts = performance.getEntriesByType('resource').filter((entry) => /\\/assets\\/index-[^/]*\\.js$/.test(entry.name));
  return {
    origin: performance.timeOrigin,
    domContentLoaded: navigation ? navigation.domContentLoadedEventStart : null,
    entryScriptLoaded: scripts.length ? scripts[0].responseEnd : null,
    drawingPath: window.__QUILLBAY_DRAWING_PATH__ ?? null,
    probe: window.__startupProbe ?? null,
  };`;

/** One driven launch with the page probe; the page's milestones in ms after the process started. */
async function drivenLaunch(files, bin) {
  const app = await launchQuillbay({ files, bin, extraArgs: [`--page-probe=${probeFile}`] });
  try {
    const start = processStartMs(app.pid);
    await sleep(Math.max(0, start + PAGE_WATCH_MS - Date.now()));
    const page = await app.driver.executeScript(READ_PROBE);
    if (!page.probe) throw new Error(`${bin} ran no page probe: is it a test build with "--page-probe"?`);
    const fromLaunch = (ms) => (ms === null || ms === undefined ? null : page.origin + ms - start);
    const milestones = Object.fromEntries(Object.entries(page.probe.milestones).map(([name, ms]) => [name, fromLaunch(ms)]));
    const stalls = page.probe.stalls.map((stall) => ({ start: fromLaunch(stall.start), length: stall.length }));
    return {
      drawingPath: page.drawingPath,
      figures: {
        navigationStart: fromLaunch(0),
        entryScript: fromLaunch(page.entryScriptLoaded),
        domContentLoaded: fromLaunch(page.domContentLoaded),
        ...milestones,
        fontsLoaded: page.probe.fontLoads.length ? fromLaunch(page.probe.fontLoads.at(-1).at) : null,
        longestHold: Math.max(0, ...stalls.map((stall) => stall.length)),
        holdsOver100ms: stalls.filter((stall) => stall.length > LONG_TASK_MS).length,
      },
      stalls,
    };
  } finally {
    await app.close();
  }
}

// ---- figures -------------------------------------------------------------------------------------

const median = (values) => {
  const known = values.filter((value) => value !== null && value !== undefined).sort((a, b) => a - b);
  if (known.length === 0) return null;
  const middle = Math.floor(known.length / 2);
  return known.length % 2 ? known[middle] : (known[middle - 1] + known[middle]) / 2;
};
const show = (value, unit = 'ms', digits = 0) => (value === null ? '—' : `${value.toFixed(digits)} ${unit}`);
function medians(results) {
  const keys = [...new Set(results.flatMap((result) => Object.keys(result)))];
  return Object.fromEntries(keys.map((key) => [key, median(results.map((result) => result[key] ?? null))]));
}

const PAGE_ORDER = [
  ['navigationStart', 'navigation start (the shell before the page)'],
  ['entryScript', 'entry script received'],
  ['domContentLoaded', 'entry script evaluated (DOMContentLoaded)'],
  ['mounted', 'interface mounted'],
  ['databaseRequested', 'database load requested'],
  ['databaseOpen', 'database open'],
  ['workbenchShown', 'store initialised, workbench in the DOM'],
  ['workbenchFrame', 'first workbench frame'],
  ['firstBlock', 'first preview block rendered'],
  ['formulaTypeset', 'formula typeset'],
  ['diagramDrawn', 'diagram drawn'],
  ['fontsLoaded', 'last font load done'],
];

const folder = mkdtempSync(join(tmpdir(), 'quillbay-bench-startup-files-'));
try {
  const cases = [{ name: 'no file', files: [] }];
  const sizes = process.env.STARTUP_NO_FILE_ONLY === '1' ? [] : [['1 MB file', 1_000_000], ['5 MB file', 5_000_000]];
  for (const [name, bytes] of sizes) {
    const path = join(folder, `${name.replace(' ', '-')}.md`);
    writeFileSync(path, generateMarkdown({ bytes }));
    cases.push({ name, files: [path] });
  }
  const builds = process.env.QUILLBAY_BIN_BEFORE
    ? [{ name: 'before', bin: process.env.QUILLBAY_BIN_BEFORE }, { name: 'after', bin: binary }]
    : [{ name: 'Quillbay', bin: binary }];

  // The bare view draws as the shell chose to draw on this display.
  const warmUp = await drivenLaunch([], binary);
  const drawingPath = warmUp.drawingPath === 'cpu' ? 'cpu' : 'default';
  await plainLaunch(bareView, [drawingPath]);
  const bare = [];
  for (let i = 0; i < runs; i++) bare.push(await plainLaunch(bareView, [drawingPath]));
  const floor = medians(bare);
  console.log(`start-up, ${runs} launches of each + 1 warm-up, medians, ms after the launch; drawing: ${drawingPath}`);
  console.log(
    `  bare web view : window mapped ${show(floor.mapped)}, first pause ${show(floor.firstPause)}, ` +
      `at rest ${show(floor.rest)}, CPU after rest ${show(100 * floor.cpuAfterRest, '% of a core', 1)}, PSS ${show(floor.pss, 'MiB')}`,
  );

  for (const { name, files } of cases) {
    const args = (bin) => [bin, files];
    const plain = builds.map(() => []);
    const driven = builds.map(() => []);
    for (const build of builds) await plainLaunch(...args(build.bin));
    for (let i = 0; i < runs; i++) {
      for (const [index, build] of builds.entries()) {
        plain[index].push(await plainLaunch(...args(build.bin)));
        driven[index].push(await drivenLaunch(files, build.bin));
      }
    }
    for (const [index, build] of builds.entries()) {
      const shell = medians(plain[index]);
      const page = medians(driven[index].map((result) => result.figures));
      console.log(`\n  ${name}, ${build.name}`);
      console.log(
        `    plain : window mapped ${show(shell.mapped)}, first pause ${show(shell.firstPause)}, at rest ${show(shell.rest)}` +
          ` (bare + ${show(shell.rest - floor.rest)}), CPU after rest ${show(100 * shell.cpuAfterRest, '% of a core', 1)},` +
          ` PSS ${show(shell.pss, 'MiB')} (${(shell.pss / floor.pss).toFixed(2)} × bare)`,
      );
      for (const [key, label] of PAGE_ORDER) if (page[key] !== null) console.log(`    page  : ${label.padEnd(44)} ${show(page[key])}`);
      console.log(
        `    page  : first workbench frame − bare rest ${show(page.workbenchFrame - floor.rest)}; longest main-thread hold ` +
          `${show(page.longestHold)}, holds over ${LONG_TASK_MS} ms ${show(page.holdsOver100ms, '', 1)}`,
      );
      const holds = driven[index].flatMap((result) => result.stalls).filter((stall) => stall.length > LONG_TASK_MS);
      if (holds.length) {
        console.log(`    holds over ${LONG_TASK_MS} ms, all runs (start+length): ${holds.map((h) => `${h.start.toFixed(0)}+${h.length.toFixed(0)}`).join(', ')}`);
      }
      const steps = plain[index][0].steps.map((_, step) => median(plain[index].map((result) => result.steps[step])));
      console.log(`    CPU per ${WINDOW_MS} ms from launch, % of a core: ${steps.map((share) => (100 * share).toFixed(0)).join(' ')}`);
    }
  }
  const bareSteps = bare[0].steps.map((_, step) => median(bare.map((result) => result.steps[step])));
  console.log(`\n  bare web view CPU per ${WINDOW_MS} ms from launch, % of a core: ${bareSteps.map((share) => (100 * share).toFixed(0)).join(' ')}`);
} finally {
  rmSync(folder, { recursive: true, force: true });
  rmSync(buildFolder, { recursive: true, force: true });
}
