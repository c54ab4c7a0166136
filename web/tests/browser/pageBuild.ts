import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { build, type PluginOption } from 'vite';
import { serveFolder, type StaticServer } from './staticServer';

/** Builds a test-only page from its folder and serves it on 127.0.0.1; `close` stops it and removes the build. */
export async function serveBuiltPage(pageRoot: string, plugins: PluginOption[] = []): Promise<StaticServer> {
  const outDir = mkdtempSync(join(tmpdir(), `quillbay-${basename(pageRoot)}-`));
  await build({
    root: pageRoot,
    configFile: false,
    base: './',
    plugins,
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
