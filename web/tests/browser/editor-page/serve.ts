import { fileURLToPath } from 'node:url';
import { serveTestPage } from '../servePage';
import type { StaticServer } from '../staticServer';

/** The source editor's test page, built and served; `close` stops it and removes the build. */
export function serveEditorPage(): Promise<StaticServer> {
  return serveTestPage(fileURLToPath(new URL('.', import.meta.url)));
}
