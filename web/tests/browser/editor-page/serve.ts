import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vue from '@vitejs/plugin-vue';
import { build } from 'vite';
import { serveFolder, type StaticServer } from '../staticServer';

const pageRoot = fileURLToPath(new URL('.', import.meta.url));

/** Builds the source editor's test page and serves it on 127.0.0.1; `close` stops it and removes the build. */
export async function serveEditorPage(): Promise<StaticServer> {
  const outDir = mkdtempSync(join(tmpdir(), 'quillbay-editor-page-'));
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
