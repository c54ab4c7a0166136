import { fileURLToPath } from 'node:url';
import { serveBuiltPage } from '../pageBuild';
import type { StaticServer } from '../staticServer';

const pageRoot = fileURLToPath(new URL('.', import.meta.url));

/** Builds the find and table helpers' test page and serves it on 127.0.0.1. */
export function serveFindTablePage(): Promise<StaticServer> {
  return serveBuiltPage(pageRoot);
}
