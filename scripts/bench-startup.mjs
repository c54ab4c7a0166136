// Start-up benchmark (not a test), against the floor that the platform sets: a bare GTK 3 window with
// one WebKitGTK 4.1 view loading a one-line page, built here from scripts/lib/bareWebView.c and drawing
// as the shell draws. Every launch has its own Xvfb + openbox and a fresh home, and no driver.
//
// Measured from the launch, in "rest" launches:
//   - window mapped: the first top-level window mapped on the display (scripts/lib/mapWatch.c);
//   - first pause: the start of the first 500 ms in which the process tree used under 5 % of one CPU;
//   - at rest: the start of the first such quiet 500 ms after which no 500 ms is busy any more,
//     watched until 10 s after the launch;
//   - the tree's CPU over the 5 s after rest, and its PSS 5 s after rest;
//   - the tree's CPU in 500 ms steps (the time line);
//   - the page's time line, from the test build's "--page-probe" running scripts/lib/startupProbe.js
//     at document start: navigation start (the shell's own time before the page), the entry script
//     evaluated, the mount, the database's load, the first workbench frame, the first rendered block,
//     the typeset formula, the drawn diagram.
// "Hold" launches run the probe with its timer, which finds the main thread's holds over 50 ms; its
// own CPU would blur the rest, so they are launches of their own.
// A second floor, the bare view showing two scrolling boxes, tells what WebKitGTK itself does for a
// page that scrolls: its overlay scroll bars fade out for seconds after they first show.
//
// Usage: node scripts/bench-startup.mjs [runs]; one warm-up round precedes the runs;
// STARTUP_NO_FILE_ONLY=1 leaves out the launches with a 1 MB and a 5 MB file.
// With QUILLBAY_BIN_BEFORE naming an earlier test build, its launches alternate with QUILLBAY_BIN's,
// and the bare views' with both, so that all meet the same machine load.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { binary, environmentFor, makeHome, memoryKb, processTree, startDisplay, stopProcess } from '../tests/e2e/harness.mjs';
import { generateMarkdown } from './lib/markdownCorpus.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 5);
const WINDOW_MS = 500;
const QUIET_CPU_SHARE = 0.05;
const WATCH_MS = 10_000;
const SAMPLE_MS = 25;
const MEMORY_DELAY_MS = 5000;
// The probe writes its record after the watched 10 s in rest launches, sooner in hold launches.
const REST_PROBE_WRITE_MS = 10_500;
const HOLD_PROBE_WRITE_MS = 8000;
const LONG_TASK_MS = 100;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
function restOf(samples) {
  const quiet = (start) => cpuBetween(samples, start, start + WINDOW_MS) < QUIET_CPU_SHARE * WINDOW_MS * 1e6;
  let firstPause = null;
  let rest = null;
  for (let start = 0; start + WINDOW_MS <= WATCH_MS; start += SAMPLE_MS) {
    if (quiet(start)) {
      firstPause ??= start;
      rest ??= start;
    } else {
      rest = null;
    }
  }
  const steps = [];
  for (let start = 0; start + WINDOW_MS <= WATCH_MS; start += WINDOW_MS) {
    steps.push(cpuBetween(samples, start, start + WINDOW_MS) / (WINDOW_MS * 1e6));
  }
  return { firstPause, rest, steps };
}

// ---- programs and pages made here ---------------------------------------------------------------

const workFolder = mkdtempSync(join(tmpdir(), 'quillbay-bench-startup-'));
const pkg = (flag, packages) => execFileSync('pkg-config', [flag, ...packages], { encoding: 'utf8' }).trim().split(/\s+/);
function compile(source, output, packages, libraries = []) {
  const flags = packages.length ? pkg('--cflags', packages) : [];
  const libs = packages.length ? pkg('--libs', packages) : [];
  execFileSync('cc', ['-O2', '-o', output, ...flags, join(here, 'lib', source), ...libs, ...libraries]);
  return output;
}
const bareView = compile('bareWebView.c', join(workFolder, 'bare-web-view'), ['gtk+-3.0', 'webkit2gtk-4.1']);
const mapWatch = compile('mapWatch.c', join(workFolder, 'map-watch'), [], ['-lX11']);
const lines = Array.from({ length: 300 }, (_, i) => `<p>line ${i}</p>`).join('');
const scrollingPage = join(workFolder, 'two-scrolling-boxes.html');
writeFileSync(
  scrollingPage,
  `<body style="margin:0;display:flex;height:100vh"><div style="overflow:auto;flex:1">${lines}</div>` +
    `<div style="overflow:auto;flex:1">${lines}</div></body>`,
);
const probeSource = readFileSync(join(here, 'lib', 'startupProbe.js'), 'utf8');
let probeCount = 0;

/** A probe for one launch: its script file and the file it writes its record to. */
function probeFiles(holds) {
  const number = ++probeCount;
  const output = join(workFolder, `probe-${number}.json`);
  const script = join(workFolder, `probe-${number}.js`);
  const settings = { output, holds, writeAtMs: holds ? HOLD_PROBE_WRITE_MS : REST_PROBE_WRITE_MS };
  writeFileSync(script, `window.__startupProbeSettings = ${JSON.stringify(settings)};\n${probeSource}`);
  return { script, output };
}

/** The probe's record, with its times in ms after the launch. */
async function probeRecord(output, launchedAt, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (!existsSync(output) || readFileSync(output, 'utf8') === '') {
    if (Date.now() > deadline) throw new Error('the page probe wrote nothing: is this a test build with "--page-probe"?');
    await sleep(100);
  }
  const record = JSON.parse(readFileSync(output, 'utf8'));
  const fromLaunch = (ms) => record.origin + ms - launchedAt;
  return {
    drawingPath: record.drawingPath,
    milestones: {
      navigationStart: fromLaunch(0),
      ...Object.fromEntries(Object.entries(record.milestones).map(([name, ms]) => [name, fromLaunch(ms)])),
    },
    holds: record.holds.map((hold) => ({ start: fromLaunch(hold.start), length: hold.length })),
  };
}

// ---- launches ------------------------------------------------------------------------------------

/** Starts the map watcher on `env`'s display; answers the wall times of the maps it reports. */
async function watchMaps(env) {
  const watcher = spawn(mapWatch, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const maps = [];
  let text = '';
  await new Promise((resolve, reject) => {
    watcher.stdout.on('data', (chunk) => {
      text += chunk;
      const got = text.split('\n');
      text = got.pop();
      for (const line of got) line === 'ready' ? resolve() : maps.push(Number(line));
    });
    watcher.once('exit', (code) => reject(new Error(`the map watcher ended with ${code}`)));
  });
  return { maps, stop: () => stopProcess(watcher.pid) };
}

/**
 * One launch of `command` on a display and in a home of its own; `watch` gets the child and the
 * launch time and answers the launch's figures. Every process of the launch is ended afterwards.
 */
async function launch(command, args, watch) {
  const display = await startDisplay();
  const dirs = makeHome();
  const env = environmentFor(display.display, dirs);
  const watcher = await watchMaps(env);
  let child;
  try {
    const launchedAt = Date.now();
    child = spawn(command, args, { env, cwd: dirs.work, stdio: 'ignore' });
    const figures = await watch(child, launchedAt);
    return { mapped: watcher.maps.length ? watcher.maps[0] - launchedAt : null, ...figures };
  } finally {
    if (child) for (const pid of processTree(child.pid).reverse()) await stopProcess(pid);
    await watcher.stop();
    await display.stop();
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

/** A launch watched for WATCH_MS: its rest, CPU and PSS, and the page's time line with `probe`. */
function restLaunch(command, args, { probe = false } = {}) {
  const files = probe ? probeFiles(false) : null;
  const launchArgs = files ? [`--page-probe=${files.script}`, ...args] : args;
  return launch(command, launchArgs, async (child, launchedAt) => {
    const cpu = cpuMeter(child.pid);
    const samples = [];
    const memory = [];
    const sinceLaunch = () => Date.now() - launchedAt;
    while (sinceLaunch() < WATCH_MS + SAMPLE_MS) {
      const at = sinceLaunch();
      samples.push({ at, ns: cpu() });
      if (memory.length === 0 || at - memory[memory.length - 1].at >= 250) memory.push({ at, kb: memoryKb(processTree(child.pid)) });
      await sleep(SAMPLE_MS);
    }
    const { firstPause, rest, steps } = restOf(samples);
    const restOrEnd = rest ?? WATCH_MS;
    const memoryAt = restOrEnd + MEMORY_DELAY_MS;
    while (sinceLaunch() < memoryAt) {
      samples.push({ at: sinceLaunch(), ns: cpu() });
      await sleep(SAMPLE_MS);
    }
    const pss = (memory.find((sample) => sample.at >= memoryAt)?.kb ?? memoryKb(processTree(child.pid))) / 1024;
    const page = files ? await probeRecord(files.output, launchedAt, 15_000) : null;
    return {
      firstPause,
      rest,
      cpuAfterRest: cpuBetween(samples, restOrEnd, memoryAt) / (MEMORY_DELAY_MS * 1e6),
      pss,
      steps,
      page,
    };
  });
}

/** A launch whose probe notes the main thread's holds. */
function holdLaunch(command, args) {
  const files = probeFiles(true);
  return launch(command, [`--page-probe=${files.script}`, ...args], async (_child, launchedAt) => ({
    page: await probeRecord(files.output, launchedAt, HOLD_PROBE_WRITE_MS + 10_000),
  }));
}

// ---- figures -------------------------------------------------------------------------------------

const median = (values) => {
  const known = values.filter((value) => value !== null && value !== undefined).sort((a, b) => a - b);
  if (known.length === 0) return null;
  const middle = Math.floor(known.length / 2);
  return known.length % 2 ? known[middle] : (known[middle - 1] + known[middle]) / 2;
};
const show = (value, unit = 'ms', digits = 0) => (value === null ? '—' : `${value.toFixed(digits)} ${unit}`.trim());
function medians(results) {
  const keys = [...new Set(results.flatMap((result) => Object.keys(result)))];
  return Object.fromEntries(keys.map((key) => [key, median(results.map((result) => result[key] ?? null))]));
}
const stepsLine = (results) =>
  results[0].steps.map((_, step) => (100 * median(results.map((result) => result.steps[step]))).toFixed(0)).join(' ');
const restText = (figures, floor) =>
  figures.rest === null
    ? `at rest: not within ${WATCH_MS / 1000} s, CPU over the ${MEMORY_DELAY_MS / 1000} s after that`
    : `at rest ${show(figures.rest)}${floor ? ` (bare + ${show(figures.rest - floor.rest)})` : ''}, CPU over the ` +
      `${MEMORY_DELAY_MS / 1000} s after rest`;
const shellLine = (figures, floor) =>
  `window mapped ${show(figures.mapped)}, first pause ${figures.firstPause === null ? 'none' : show(figures.firstPause)}, ` +
  `${restText(figures, floor)} ${show(100 * figures.cpuAfterRest, '% of a core', 1)}, PSS ${show(figures.pss, 'MiB')}` +
  (floor ? ` (${(figures.pss / floor.pss).toFixed(2)} × bare)` : '');

const PAGE_ORDER = [
  ['navigationStart', 'navigation start (the shell before the page)'],
  ['domContentLoaded', 'entry script evaluated (DOMContentLoaded)'],
  ['mounted', 'interface mounted, start-up screen'],
  ['databaseRequested', 'database load requested'],
  ['databaseOpen', 'database open'],
  ['workbenchShown', 'store initialised, workbench in the DOM'],
  ['workbenchFrame', 'first workbench frame drawn'],
  ['firstBlock', 'first preview block rendered'],
  ['formulaTypeset', 'formula typeset'],
  ['diagramDrawn', 'diagram drawn'],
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

  // The bare views draw as the shell chose to draw on this display.
  const { page: first } = await holdLaunch(binary, []);
  const drawingPath = first.drawingPath === 'cpu' ? 'cpu' : 'default';
  console.log(`start-up, ${runs} launches of each after 1 warm-up, medians, ms after the launch; drawing: ${drawingPath}`);

  for (const { name, files } of cases) {
    const bare = [];
    const scrolling = [];
    const rests = builds.map(() => []);
    const holds = builds.map(() => []);
    for (let i = 0; i <= runs; i++) {
      const keep = (list, result) => i > 0 && list.push(result);
      keep(bare, await restLaunch(bareView, [drawingPath]));
      if (files.length === 0) keep(scrolling, await restLaunch(bareView, [drawingPath, scrollingPage]));
      for (const [index, build] of builds.entries()) {
        keep(rests[index], await restLaunch(build.bin, files, { probe: true }));
        keep(holds[index], await holdLaunch(build.bin, files));
      }
    }
    const floor = medians(bare);
    console.log(`\n${name}`);
    console.log(`  bare web view: ${shellLine(floor)}`);
    console.log(`    CPU per ${WINDOW_MS} ms from launch, % of a core: ${stepsLine(bare)}`);
    if (scrolling.length) {
      console.log(`  bare web view with two scrolling boxes: ${shellLine(medians(scrolling), floor)}`);
      console.log(`    CPU per ${WINDOW_MS} ms from launch, % of a core: ${stepsLine(scrolling)}`);
    }
    for (const [index, build] of builds.entries()) {
      const shell = medians(rests[index]);
      const page = medians(rests[index].map((result) => result.page.milestones));
      const allHolds = holds[index].map((result) => result.page.holds);
      console.log(`  ${build.name}: ${shellLine(shell, floor)}`);
      console.log(`    CPU per ${WINDOW_MS} ms from launch, % of a core: ${stepsLine(rests[index])}`);
      for (const [key, label] of PAGE_ORDER) if (page[key] !== null) console.log(`    ${label.padEnd(44)} ${show(page[key])}`);
      console.log(`    first workbench frame − bare rest            ${show(page.workbenchFrame - floor.rest)}`);
      const longest = median(allHolds.map((list) => Math.max(0, ...list.map((hold) => hold.length))));
      const over = median(allHolds.map((list) => list.filter((hold) => hold.length > LONG_TASK_MS).length));
      console.log(`    main thread: longest hold ${show(longest)}, holds over ${LONG_TASK_MS} ms ${show(over, '', 1)}`);
      allHolds.forEach((list, run) =>
        console.log(`      run ${run + 1}, holds over 50 ms (start+length): ${list.map((hold) => `${hold.start.toFixed(0)}+${hold.length.toFixed(0)}`).join(' ')}`),
      );
    }
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
  rmSync(workFolder, { recursive: true, force: true });
}
