// Starts the real quillbay test build under Xvfb + openbox, driven through WebKitWebDriver.
// Every launch gets its own display, HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR, and `close()` ends
// every process it started, by id.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const requireFromWeb = createRequire(join(here, '../../web/package.json'));
const { Builder } = requireFromWeb('selenium-webdriver');

export const binary = process.env.QUILLBAY_BIN;
if (!binary) throw new Error('QUILLBAY_BIN must name the quillbay test build');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Settles like `promise`, or rejects with `message` after `ms`; the timer never outlives it.
export function withTimeout(promise, ms, message) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

function parentsByPid() {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // the process ended while we looked
    }
  }
  return parents;
}

// Children of `pid`, read from /proc (the driver starts the binary, so we learn its pid here).
function childrenOf(pid) {
  return [...parentsByPid()].filter(([, parent]) => parent === pid).map(([child]) => child);
}

// `pid` and every process below it: the shell's WebKit helpers, directly or through their sandbox.
export function processTree(pid) {
  const parents = parentsByPid();
  const found = [pid];
  for (let i = 0; i < found.length; i++) {
    for (const [child, parent] of parents) if (parent === found[i]) found.push(child);
  }
  return found;
}

// The proportional set size of `pids` in kB, so that the pages the processes share count once in all.
export function memoryKb(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      total += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

// The command name of `pid`, or '' when it is gone.
export function commandName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

// Ends `pid`: SIGTERM, then SIGKILL after `graceMs`.
export async function stopProcess(pid, graceMs = 3000) {
  if (!pid || !processAlive(pid)) return;
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    return;
  }
  const deadline = Date.now() + graceMs;
  while (processAlive(pid) && Date.now() < deadline) await sleep(50);
  if (processAlive(pid)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'], ...options });
  child.stderrText = '';
  child.stderr?.on('data', (chunk) => {
    child.stderrText += chunk;
  });
  return child;
}

// An X display with a window manager (full screen and minimum sizes need one).
export async function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  const display = `:${number}`;
  const openbox = start('openbox', [], { env: { ...process.env, DISPLAY: display } });
  await sleep(300);
  return {
    display,
    async stop() {
      await stopProcess(openbox.pid);
      await stopProcess(xvfb.pid);
    },
  };
}

// A private home for one launch: HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR (0700).
export function makeHome() {
  const root = mkdtempSync(join(tmpdir(), 'quillbay-e2e-'));
  const dirs = {
    root,
    home: join(root, 'home'),
    config: join(root, 'home/.config'),
    runtime: join(root, 'runtime'),
    work: join(root, 'work'),
  };
  for (const dir of [dirs.home, dirs.config, dirs.runtime, dirs.work]) mkdirSync(dir, { recursive: true });
  chmodSync(dirs.runtime, 0o700);
  return dirs;
}

export function environmentFor(display, dirs) {
  return {
    ...process.env,
    DISPLAY: display,
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_RUNTIME_DIR: dirs.runtime,
    GSETTINGS_BACKEND: 'memory',
    NO_AT_BRIDGE: '1',
  };
}

// Starts quillbay with `files` as its command-line arguments and answers a driver for its page.
// `display` and `dirs` may be shared with a second launch; `bin` replaces the test build's path;
// `extraArgs` go before the files (the test build's hooks, such as "--dialog-script=FILE").
export async function launchQuillbay({ files = [], extraArgs = [], cwd, display, dirs, bin = binary } = {}) {
  const ownDisplay = display ? null : await startDisplay();
  const screen = display ?? ownDisplay.display;
  const home = dirs ?? makeHome();
  const env = environmentFor(screen, home);
  const port = await freePort();
  const driverProcess = start('WebKitWebDriver', [`--port=${port}`], { env, cwd: cwd ?? home.work });

  const close = async () => {
    for (const pid of childrenOf(driverProcess.pid)) await stopProcess(pid);
    await stopProcess(driverProcess.pid);
    await ownDisplay?.stop();
    if (!dirs) rmSync(home.root, { recursive: true, force: true });
  };

  try {
    const capabilities = {
      browserName: 'Quillbay',
      'webkitgtk:browserOptions': { binary: bin, args: ['--automation', ...extraArgs, ...files] },
    };
    const driver = await connectDriver(port, capabilities);
    const [pid] = childrenOf(driverProcess.pid);
    return {
      driver,
      pid,
      display: screen,
      dirs: home,
      env,
      async close() {
        // Deleting the session closes the window; the process then ends on its own.
        await withTimeout(driver.quit(), 5000, 'session delete').catch(() => {});
        await close();
      },
    };
  } catch (error) {
    await close();
    throw error;
  }
}

async function connectDriver(port, capabilities) {
  const server = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 10000;
  for (;;) {
    try {
      const status = await fetch(`${server}/status`);
      if (status.ok) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
    await sleep(100);
  }
  // Without the automation flag the session request hangs; never wait for it without a limit.
  const build = new Builder().usingServer(server).withCapabilities(capabilities).build();
  return withTimeout(build, 30000, 'the automation session did not start');
}

// Runs quillbay once more without a driver (a later launch) and answers its exit code and stderr.
export async function runLaunch({ args = [], cwd, env, bin = binary, timeoutMs = 20000 }) {
  const child = start(bin, args, { env, cwd });
  const exited = new Promise((resolve) => child.once('exit', (exitCode, signal) => resolve(exitCode ?? signal)));
  const code = await withTimeout(exited, timeoutMs, 'timeout').catch(() => 'timeout');
  if (code === 'timeout') await stopProcess(child.pid);
  return { code, stderr: child.stderrText };
}

// Waits until `probe` answers a truthy value, polling; answers that value.
export async function waitFor(probe, { timeoutMs = 10000, intervalMs = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

// Waits until the page has loaded and the bridge's object is in place.
export async function bridgeReady(driver) {
  await waitFor(
    () => driver.executeScript('return document.readyState === "complete" && !!window.__QUILLBAY_INTERNALS__'),
    { what: 'the page and its bridge' },
  );
}

// Calls a bridge command from the real page, as the interface does; answers {ok: true, value} or
// {ok: false, error} with the rejection's text.
export async function invokeFromPage(driver, command, args = {}) {
  return driver.executeAsyncScript(
    `const [command, args, done] = arguments;
     window.__QUILLBAY_INTERNALS__.invoke(command, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error) }));`,
    command,
    args,
  );
}

// The element that `findSource` (a page function body over `args`, answering an element or
// nothing) finds, once it has come to rest: it stays put across two frames and no animation of it or
// of what holds it runs (the editor's blinking caret elsewhere does not count). A click on a dialog
// or popover that still moves can miss.
export function restingElement(driver, findSource, args, what) {
  return waitFor(
    () =>
      driver.executeAsyncScript(
        `const [findSource, findArgs, done] = arguments;
         const find = () => new Function('args', findSource)(findArgs);
         const before = find()?.getBoundingClientRect();
         requestAnimationFrame(() => requestAnimationFrame(() => {
           const element = find();
           const after = element?.getBoundingClientRect();
           const still = !!before && !!after && before.x === after.x && before.y === after.y &&
             before.width === after.width && before.height === after.height;
           const moving = still && document.getAnimations().some((animation) => {
             const target = animation.effect?.target;
             return animation.playState === 'running' && target instanceof Node && (target.contains(element) || element.contains(target));
           });
           done(still && !moving ? element : null);
         }));`,
        findSource,
        args,
      ),
    // A loaded machine can hold the page's frames back for seconds.
    { what: `${what} to come to rest`, timeoutMs: 30000 },
  );
}

// Clicks the first element matching the CSS `selector` whose trimmed text is `text` (any text when
// omitted), once it has come to rest.
// A click that something passing lies over (a fading message, a tooltip) is tried again.
export async function clickAtRest(driver, selector, text) {
  for (let attempt = 1; ; attempt++) {
    const element = await restingElement(
      driver,
      `const [selector, text] = args;
       return [...document.querySelectorAll(selector)].find((element) => text === null || element.textContent.trim() === text);`,
      [selector, text ?? null],
      `${selector}${text ? ` "${text}"` : ''}`,
    );
    try {
      await element.click();
      return;
    } catch (error) {
      if (error?.name !== 'ElementClickInterceptedError' || attempt === 20) throw error;
      await sleep(250);
    }
  }
}
