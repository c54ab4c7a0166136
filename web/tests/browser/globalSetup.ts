import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import type { TestProject } from 'vitest/node';
import { serveFolder } from './staticServer';

declare module 'vitest' {
  export interface ProvidedContext {
    pageUrl: string;
    screenshotDir: string;
  }
}

const webRoot = fileURLToPath(new URL('../..', import.meta.url));

// Builds the page once for all browser tests and serves it; the teardown stops the server and
// removes the build. Screenshots stay in one fixed folder, replaced by every run.
export default async function setup(project: TestProject) {
  const outDir = mkdtempSync(join(tmpdir(), 'quillbay-browser-dist-'));
  await build({
    root: webRoot,
    configFile: join(webRoot, 'vite.config.ts'),
    logLevel: 'error',
    build: { outDir, emptyOutDir: true },
  });
  const server = await serveFolder(outDir);

  const screenshotDir = join(tmpdir(), 'quillbay-browser-screenshots');
  rmSync(screenshotDir, { recursive: true, force: true });
  mkdirSync(screenshotDir, { recursive: true });
  console.log(`browser test screenshots: ${screenshotDir}`);

  project.provide('pageUrl', server.url);
  project.provide('screenshotDir', screenshotDir);

  return async () => {
    await server.close();
    rmSync(outDir, { recursive: true, force: true });
  };
}
