// The rendered-Markdown test page built and opened in Debian's Chromium, for the rendering and
// block benchmarks; `close` ends the browser and the server and removes the build.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
export const fromWeb = createRequire(join(root, 'web/package.json'));

export async function openMarkdownPage() {
  const { build, preview } = await import(pathToFileURL(fromWeb.resolve('vite')).href);
  const vue = (await import(pathToFileURL(fromWeb.resolve('@vitejs/plugin-vue')).href)).default;
  const { chromium } = fromWeb('playwright-core');
  const outDir = mkdtempSync(join(tmpdir(), 'quillbay-bench-markdown-'));
  const pageRoot = join(root, 'web/tests/browser/markdown-page');
  await build({ root: pageRoot, configFile: false, base: './', plugins: [vue()], logLevel: 'error', build: { outDir, emptyOutDir: true } });
  const server = await preview({ root: pageRoot, configFile: false, logLevel: 'error', build: { outDir }, preview: { host: '127.0.0.1', port: 0 } });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-dev-shm-usage'] });
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.goto(server.resolvedUrls.local[0]);
  await page.waitForFunction(() => window.markdownHarness !== undefined);
  return {
    page,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.httpServer.close(resolve));
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
export const ms = (value) => `${value.toFixed(1)} ms`;

/** The store of the program's page, as a script expression for WebDriver. */
export const STORE = "document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('editor')";
