import { fileURLToPath } from 'node:url';
import type { StaticServer } from '../staticServer';
import { serveTestPage } from '../testPage';

/** Builds the Markdown engine's test page and serves it on 127.0.0.1. */
export function serveMarkdownPage(): Promise<StaticServer> {
  return serveTestPage(fileURLToPath(new URL('.', import.meta.url)));
}
