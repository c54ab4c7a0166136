// What a person does to the window from outside the page: the window manager's close key, a real
// XDND drag of files from another program, driven with xdotool on the test's display, and the
// desktop's default handler for web addresses.
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { stopProcess, waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));

export function xdotool(env, ...args) {
  return execFileSync('xdotool', args, { env, encoding: 'utf8' }).trim();
}

// GTK's hidden leader window bears the title too; the visible one is the window the user sees.
export const mainWindowId = (env) => xdotool(env, 'search', '--onlyvisible', '--name', '^Quillbay$').split('\n')[0];

// The window's inside on the screen: {x, y, width, height}.
export function windowGeometry(env) {
  const text = xdotool(env, 'getwindowgeometry', mainWindowId(env));
  const [, x, y] = /Position: (\d+),(\d+)/.exec(text);
  const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(text);
  return { x: Number(x), y: Number(y), width: Number(width), height: Number(height) };
}

// The user closes the window with the window manager's key (openbox: Alt+F4).
export function pressAltF4(env) {
  xdotool(env, 'windowactivate', '--sync', mainWindowId(env));
  xdotool(env, 'key', '--clearmodifiers', 'alt+F4');
}

const pause = () => new Promise((resolve) => setTimeout(resolve, 150));

/**
 * Drags `paths` from a small GTK source window at the screen's top left to the middle of the window,
 * moves on by `lastStep` pixels before letting go, and answers once the source saw the drag end.
 * The system Python runs the source, since it is the one with GTK's bindings.
 */
export async function dragFiles(env, paths, { lastStep = [0, 0] } = {}) {
  const source = spawn('/usr/bin/python3', [join(here, 'drag-source.py'), ...paths], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let said = '';
  source.stdout.on('data', (chunk) => (said += chunk));
  try {
    await waitFor(() => said.includes('ready'), { what: 'the drag source' });
    const window = windowGeometry(env);
    const [cx, cy] = [window.x + Math.floor(window.width / 2), window.y + Math.floor(window.height / 2)];
    xdotool(env, 'mousemove', '60', '60');
    await pause();
    xdotool(env, 'mousedown', '1');
    const [dx, dy] = lastStep;
    for (const [x, y] of [[70, 70], [100, 100], [cx - 200, cy - 100], [cx - 20, cy - 10], [cx, cy], [cx + dx, cy + dy]]) {
      xdotool(env, 'mousemove', String(x), String(y));
      await pause();
    }
    xdotool(env, 'mouseup', '1');
    await waitFor(() => /ended/.test(said), { what: 'the drag source to end' });
    return said;
  } finally {
    await stopProcess(source.pid);
  }
}

/**
 * Makes a stand-in the desktop's default handler for http and https addresses in the test's own home:
 * a script that appends each address it is started with to a file. Answers that file's path.
 */
export function installRecordingBrowser(dirs) {
  const record = join(dirs.root, 'opened-urls');
  const recorder = join(dirs.root, 'record-url');
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(recorder, 0o755);
  const applications = join(dirs.home, '.local/share/applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, 'quillbay-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recording browser\nExec=${recorder} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n',
  );
  const defaults =
    '[Default Applications]\nx-scheme-handler/http=quillbay-test-browser.desktop\n' +
    'x-scheme-handler/https=quillbay-test-browser.desktop\n';
  writeFileSync(join(dirs.config, 'mimeapps.list'), defaults);
  return record;
}
