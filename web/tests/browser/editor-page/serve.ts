import { fileURLToPath } from 'node:url';
import type { StaticServer } from '../staticServer';
import { serveTestPage } from '../testPage';

/** Builds the source editor's test page and serves it on 127.0.0.1; `close` stops it and removes the build. */
export function serveEditorPage(): Promise<StaticServer> {
  return serveTestPage(fileURLToPath(new URL('.', import.meta.url)));
}
