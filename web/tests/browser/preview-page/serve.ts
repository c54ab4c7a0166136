import { fileURLToPath } from 'node:url';
import vue from '@vitejs/plugin-vue';
import { serveBuiltPage } from '../pageBuild';
import type { StaticServer } from '../staticServer';

const pageRoot = fileURLToPath(new URL('.', import.meta.url));

/** Builds the live preview's test page and serves it on 127.0.0.1. */
export function servePreviewPage(): Promise<StaticServer> {
  return serveBuiltPage(pageRoot, [vue()]);
}
