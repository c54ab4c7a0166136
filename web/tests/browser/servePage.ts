import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import vue from '@vitejs/plugin-vue';
import { build } from 'vite';
import { serveFolder, type StaticServer } from './staticServer';

/** Builds the test page in `pageRoot` and serves it on 127.0.0.1; `close` stops it and removes the build. */
export async function serveTestPage(pageRoot: string): Promise<StaticServer> {
  const outDir = mkdtempSync(join(tmpdir(), 'quillbay-test-page-'));
  await build({
    root: pageRoot,
    configFile: false,
    base: './',
    plugins: [vue()],
    logLevel: 'error',
    build: { outDir, emptyOutDir: true },
  });
  const server = await serveFolder(outDir);
  return {
    url: server.url,
    async close() {
      await server.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}
