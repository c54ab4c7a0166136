import { afterEach, describe, expect, it } from 'vitest';
import { toggleSystemFullscreen } from './systemFullscreen';

/** A stand-in for the shell's injected object whose window is `fullscreen`; it records each call. */
function installShell(fullscreen: boolean, failing?: string) {
  const calls: [string, unknown][] = [];
  window.__QUILLBAY_INTERNALS__ = {
    async invoke(command, args) {
      calls.push([command, args]);
      if (failing === command) throw 'window is gone';
      if (command === 'plugin:window|is_fullscreen') return fullscreen;
      if (command === 'plugin:window|set_fullscreen') {
        fullscreen = (args as { value: boolean }).value;
        return null;
      }
      throw `unexpected command ${command}`;
    },
    registerCallback: () => 0,
    unregisterCallback: () => undefined,
  };
  return { calls, isFullscreen: () => fullscreen };
}

afterEach(() => {
  delete window.__QUILLBAY_INTERNALS__;
});

describe('the window full-screen button', () => {
  it('asks the window and sets the opposite; twice returns to the former state', async () => {
    const shell = installShell(false);
    await toggleSystemFullscreen();
    expect(shell.isFullscreen()).toBe(true);
    await toggleSystemFullscreen();
    expect(shell.isFullscreen()).toBe(false);
    expect(shell.calls).toEqual([
      ['plugin:window|is_fullscreen', { label: 'main' }],
      ['plugin:window|set_fullscreen', { label: 'main', value: true }],
      ['plugin:window|is_fullscreen', { label: 'main' }],
      ['plugin:window|set_fullscreen', { label: 'main', value: false }],
    ]);
  });

  it('does nothing without the desktop bridge', async () => {
    await expect(toggleSystemFullscreen()).resolves.toBeUndefined();
  });

  it.each(['plugin:window|is_fullscreen', 'plugin:window|set_fullscreen'])(
    'reports nothing and leaves the window as it was when %s fails',
    async (failing) => {
      const shell = installShell(false, failing);
      await expect(toggleSystemFullscreen()).resolves.toBeUndefined();
      expect(shell.isFullscreen()).toBe(false);
    },
  );
});
