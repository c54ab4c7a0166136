// Folder benchmark (not a test): a generated tree of 10,000 Markdown files in 500 folders up to
// 8 levels deep, plus 2,000 other files. In the real program (QUILLBAY_BIN): the time from
// "刷新文件夹" to the tree's first rows, p50 of RUNS runs. In Chromium, on the panel's test page:
// building the tree of the 10,000 paths, and a filter keystroke to the updated rows (p95).
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const fromWeb = createRequire(join(root, 'web/package.json'));
const RUNS = Number(process.env.RUNS ?? 5);
const FOLDERS = 500;
const MARKDOWN_FILES = 10_000;
const OTHER_FILES = 2_000;

const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor((p / 100) * values.length))];

/** Folder i sits below folder floor((i - 1) / 3) while that keeps it within 8 levels; answers the relative paths. */
function folderPaths() {
  const paths = [''];
  for (let index = 1; index < FOLDERS; index++) {
    let parent = Math.floor((index - 1) / 3);
    while (paths[parent].split('/').length >= 8) parent = Math.floor((parent - 1) / 3);
    paths.push(`${paths[parent] ? `${paths[parent]}/` : ''}d${index}`);
  }
  return paths;
}

function makeTree(base) {
  const folders = folderPaths();
  for (const folder of folders) mkdirSync(join(base, folder), { recursive: true });
  const files = [];
  for (let index = 0; index < MARKDOWN_FILES; index++) files.push(join(base, folders[index % FOLDERS], `note ${index}.md`));
  for (const file of files) writeFileSync(file, '# x\n');
  for (let index = 0; index < OTHER_FILES; index++) writeFileSync(join(base, folders[index % FOLDERS], `image ${index}.png`), '');
  return files.sort((a, b) => a.localeCompare(b));
}

async function benchShell(dirs, folder) {
  const { clickAtRest, launchQuillbay, waitFor } = await import('../tests/e2e/harness.mjs');
  writeFileSync(join(dirs.root, 'answers.jsonl'), `${JSON.stringify({ path: folder })}\n`);
  const app = await launchQuillbay({ dirs, extraArgs: [`--dialog-script=${join(dirs.root, 'answers.jsonl')}`] });
  const rowsShown = () =>
    app.driver.executeScript("return !document.querySelector('.file-panel .n-spin') && document.querySelectorAll('.file-panel .n-tree-node').length > 0");
  try {
    await clickAtRest(app.driver, '.side-rail [aria-label="文件夹面板"]');
    await clickAtRest(app.driver, '.file-panel [aria-label="选择文件夹"]');
    await waitFor(rowsShown, { what: 'the first listing', timeoutMs: 120_000 });
    const times = [];
    for (let run = 0; run < RUNS; run++) {
      const elapsed = await app.driver.executeAsyncScript(`
        const done = arguments[0];
        const start = performance.now();
        document.querySelector('.file-panel [aria-label="刷新文件夹"]').click();
        const poll = () => {
          const spinning = document.querySelector('.file-panel .n-spin');
          if (!spinning && document.querySelectorAll('.file-panel .n-tree-node').length > 0) {
            requestAnimationFrame(() => done(performance.now() - start));
          } else setTimeout(poll, 5);
        };
        setTimeout(poll, 5);`);
      times.push(elapsed);
    }
    console.log(`  Quillbay (WebKitGTK): 刷新文件夹 to the tree's first rows, p50 ${percentile(times, 50).toFixed(0)} ms (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)}, n=${RUNS})`);
  } finally {
    await app.close();
  }
}

async function benchChromium(files) {
  const { chromium } = fromWeb('playwright-core');
  const { build, preview } = await import(pathToFileURL(fromWeb.resolve('vite')).href);
  const vue = (await import(pathToFileURL(fromWeb.resolve('@vitejs/plugin-vue')).href)).default;
  const pageRoot = join(root, 'web/tests/browser/panel-page');
  const outDir = join(dirs.root, 'panel-page');
  await build({ root: pageRoot, configFile: false, base: './', plugins: [vue()], logLevel: 'error', build: { outDir, emptyOutDir: true } });
  const server = await preview({ root: pageRoot, configFile: false, logLevel: 'error', build: { outDir }, preview: { host: '127.0.0.1', port: 0 } });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-dev-shm-usage'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    await page.goto(server.resolvedUrls.local[0]);
    await page.locator('.file-panel').waitFor();
    const build = await page.evaluate(async (paths) => {
      const start = performance.now();
      window.panelHarness.show(paths[0].slice(0, paths[0].indexOf('/d')), paths);
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
      return performance.now() - start;
    }, files);
    console.log(`  Chromium: ${files.length.toLocaleString('en')} paths to the drawn tree ${build.toFixed(0)} ms`);
    const input = page.locator('.file-filter input');
    const times = [];
    for (const key of 'note 12'.repeat(3)) {
      const before = await page.evaluate(() => performance.now());
      await input.press(key === ' ' ? 'Space' : key);
      const after = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now())))));
      times.push(after - before);
      if (times.length % 7 === 0) await input.fill('');
    }
    console.log(`  Chromium: a filter keystroke to the updated tree p50 ${percentile(times, 50).toFixed(0)} ms, p95 ${percentile(times, 95).toFixed(0)} ms (n=${times.length})`);
  } finally {
    await browser.close();
    await new Promise((resolve) => server.httpServer.close(resolve));
  }
}

const { makeHome } = await import('../tests/e2e/harness.mjs');
const dirs = makeHome();
try {
  const folder = join(dirs.work, 'tree');
  const files = makeTree(folder);
  console.log(`folder panel: ${MARKDOWN_FILES.toLocaleString('en')} Markdown files in ${FOLDERS} folders up to 8 levels, ${OTHER_FILES.toLocaleString('en')} other files`);
  if (process.env.QUILLBAY_BIN) await benchShell(dirs, folder);
  await benchChromium(files);
} finally {
  rmSync(dirs.root, { recursive: true, force: true });
}
