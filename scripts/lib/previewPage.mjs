// The live preview's test page (the preview alone with the real store) built and served for the
// benchmarks, and the two engines that run a measurement in it: Chromium, and WebKitGTK, the
// program's engine, through its MiniBrowser and WebKitWebDriver.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const fromWeb = createRequire(join(root, 'web/package.json'));
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

/** Builds and serves the preview's test page; answers its address and `close`. */
export async function servePreviewPage() {
  const { build, preview } = await import(pathToFileURL(fromWeb.resolve('vite')).href);
  const vue = (await import(pathToFileURL(fromWeb.resolve('@vitejs/plugin-vue')).href)).default;
  const outDir = mkdtempSync(join(tmpdir(), 'quillbay-bench-preview-'));
  const pageRoot = join(root, 'web/tests/browser/preview-page');
  await build({ root: pageRoot, configFile: false, base: './', plugins: [vue()], logLevel: 'error', build: { outDir, emptyOutDir: true } });
  const server = await preview({ root: pageRoot, configFile: false, logLevel: 'error', build: { outDir }, preview: { host: '127.0.0.1', port: 0 } });
  return {
    url: server.resolvedUrls.local[0],
    async close() {
      await new Promise((resolve) => server.httpServer.close(resolve));
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}

/**
 * Opens `engine` ('chromium' or 'webkit'); answers `run(measure, ...args)`, which loads the page at
 * `url` afresh and runs the async page function `measure` with `args` there, and `close`.
 */
export async function openEngine(engine, url) {
  return engine === 'chromium' ? openChromium(url) : openWebKit(url);
}

/**
 * Serves the test page and hands each engine of `order` in turn to `measure` (an async function of
 * the open engine), skipping all but the one ONLY names; closes every engine and the page after.
 */
export async function measureInEngines(order, measure) {
  const page = await servePreviewPage();
  try {
    for (const name of order) {
      if (process.env.ONLY && process.env.ONLY !== name) continue;
      const engine = await openEngine(name, page.url);
      try {
        await measure(engine);
      } finally {
        await engine.close();
      }
    }
  } finally {
    await page.close();
  }
}

async function openChromium(url) {
  const { chromium } = fromWeb('playwright-core');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-dev-shm-usage'] });
  return {
    name: 'Chromium',
    async run(measure, ...args) {
      const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
      try {
        await page.goto(url);
        await page.locator('.markdown-body').waitFor();
        await page.evaluate(`window.measureInPage = ${measure.toString()}`);
        return await page.evaluate((values) => window.measureInPage(...values), args);
      } finally {
        await page.close();
      }
    },
    close: () => browser.close(),
  };
}

async function openWebKit(url) {
  process.env.QUILLBAY_BIN ??= MINIBROWSER; // the harness asks for a binary; only its display and home helpers are used
  const { startDisplay, makeHome, environmentFor, waitFor } = await import('../../tests/e2e/harness.mjs');
  const { Builder } = fromWeb('selenium-webdriver');
  const display = await startDisplay();
  const home = makeHome();
  const port = 20000 + Math.floor(Math.random() * 20000);
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env: environmentFor(display.display, home), stdio: 'ignore' });
  const close = async () => {
    await driver?.quit().catch(() => undefined);
    driverProcess.kill();
    await display.stop();
    rmSync(home.root, { recursive: true, force: true });
  };
  let driver;
  try {
    driver = await waitFor(
      () =>
        new Builder()
          .usingServer(`http://127.0.0.1:${port}`)
          .withCapabilities({ browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } })
          .build()
          .catch(() => false),
      { what: 'the WebKitGTK session', timeoutMs: 20000 },
    );
    await driver.manage().setTimeouts({ script: 900_000 });
    await driver.manage().window().setRect({ width: 1440, height: 900 });
  } catch (error) {
    await close();
    throw error;
  }
  return {
    name: 'WebKitGTK (MiniBrowser)',
    async run(measure, ...args) {
      await driver.get(url);
      await waitFor(() => driver.executeScript('return Boolean(window.previewHarness)'), { what: 'the test page' });
      const result = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         (${measure.toString()})(...arguments[0]).then(done, (error) => done({ error: String(error) }));`,
        args,
      );
      if (result?.error) throw new Error(result.error);
      return result;
    },
    close,
  };
}
