import { fileURLToPath } from 'node:url';
import vue from '@vitejs/plugin-vue';
import { serveBuiltPage } from '../pageBuild';
import type { StaticServer } from '../staticServer';

/** The rendered-Markdown test page, built and served; `close` stops it and removes the build. */
export function serveMarkdownPage(): Promise<StaticServer> {
  return serveBuiltPage(fileURLToPath(new URL('.', import.meta.url)), [vue()]);
}
