import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, sep } from 'node:path';

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.json': 'application/json',
};

/** The file under `base` that a request names, or null for a bad escape or a path leaving it. */
function fileFor(base: string, requestUrl: string): string | null {
  try {
    const wanted = normalize(join(base, decodeURIComponent(new URL(requestUrl, 'http://localhost').pathname)));
    return wanted.startsWith(base) ? wanted : null;
  } catch {
    return null;
  }
}

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

/**
 * Serves `root` on 127.0.0.1 at a free port. A path outside the folder or without a file is
 * answered with the entry page, as the shell's page protocol does.
 */
export async function serveFolder(root: string): Promise<StaticServer> {
  const base = normalize(root + sep);
  const server: Server = createServer(async (request, response) => {
    const wanted = fileFor(base, request.url ?? '/');
    const file = wanted !== null && extname(wanted) !== '' ? wanted : join(base, 'index.html');
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      const body = await readFile(join(base, 'index.html'));
      response.writeHead(200, { 'Content-Type': CONTENT_TYPES['.html']! });
      response.end(body);
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise<void>((resolve, reject) => {
        server.closeAllConnections();
        server.close((error) => (error ? reject(error) : resolve()));
      }),
  };
}
