// The workspace's start-up sequence and its clean-up, with the real flows against the fake bridge
// and fake timers.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CLOSE_REQUESTED, DRAG_DROP, DRAG_ENTER, DRAG_LEAVE, DRAG_OVER } from '../bridge/event';
import { WEB_STATE_KEY } from '../store/webStateService';
import { settle, type FakeCall } from '../tests/fakeBridge';
import {
  bridge,
  composeInScope,
  freshStore,
  messageMocks,
  stopFlows,
  useFakeWorkspace,
  wait,
} from '../tests/workspaceFixture';
import { POLL_INTERVAL_MS, useExternalChangeHandling, useExternalChanges } from './useExternalChanges';
import { useOpening } from './useOpening';
import { useSaving } from './useSaving';
import { OPEN_MARKDOWN_FILES, useStartup } from './useStartup';

const READ = 'plugin:fs|read_text_file';
const SHELL_EVENTS = [CLOSE_REQUESTED, DRAG_ENTER, DRAG_OVER, DRAG_DROP, DRAG_LEAVE, OPEN_MARKDOWN_FILES];

useFakeWorkspace({ fakeTimers: true });

/** The steps of start-up that the bridge sees, in order. */
function step(call: FakeCall): string | undefined {
  if (call.command === 'plugin:event|listen') return `listen ${String(call.args.event)}`;
  if (call.command === 'plugin:event|unlisten') return `unlisten ${String(call.args.event)}`;
  if (call.command === 'startup_files') return 'startup_files';
  if (call.command === READ) return `read ${call.path}`;
  if (call.command === 'plugin:sql|select' && String(call.args.query).includes('WHERE key = $1')) return 'load session';
  return undefined;
}

const steps = () => bridge.calls.map(step).filter((name) => name !== undefined);

/**
 * The workspace's flows wired as the workbench wires them, on a store that start-up itself initialises;
 * `tail` records the last steps of start-up.
 */
function workspace() {
  const editor = freshStore();
  const messages = messageMocks();
  const tail: string[] = [];
  const showFolderPanel = vi.fn((folder: string) => void tail.push(`folder panel ${folder}`));
  const handleShortcutKey = vi.fn();
  const flows = composeInScope(() => {
    const conflicts = useExternalChanges();
    const saving = useSaving({ conflicts, messages });
    const handling = useExternalChangeHandling({ conflicts, saving, messages });
    const opening = useOpening({ messages });
    const handleCloseRequest = vi.fn(saving.handleCloseRequest);
    const startup = useStartup({
      openPaths: opening.openPaths,
      restoreSession: opening.restoreSession,
      handleCloseRequest,
      requestOpen: (path) => void opening.openDocument(path),
      startPolling: () => {
        tail.push('poller');
        handling.startPolling();
      },
      showFolderPanel,
      handleShortcutKey: (event) => {
        handleShortcutKey(event);
      },
    });
    return { startup, handleCloseRequest };
  });
  const paths = () => editor.tabs.map((tab) => tab.filePath);
  const pressKey = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true }));
  return { editor, messages, tail, showFolderPanel, handleShortcutKey, pressKey, paths, ...flows };
}

function storeSession(paths: string[], activePath: string | null) {
  bridge.database.settings.set('session', JSON.stringify({ paths, activePath }));
}

beforeEach(() => {
  localStorage.clear();
  for (const name of ['a', 'b', 'c']) bridge.disk.writeText(`/d/${name}.md`, name.toUpperCase());
});

describe('the start-up sequence', () => {
  it('without start-up files: data, listeners, start-up files, the session, then the poller and the shortcuts', async () => {
    storeSession(['/d/a.md', '/d/b.md', '/d/c.md'], '/d/b.md');
    const { startup, editor, tail, showFolderPanel, pressKey, handleShortcutKey, paths } = workspace();
    await startup.runStartup();
    expect(steps()).toEqual([
      'load session',
      ...SHELL_EVENTS.map((event) => `listen ${event}`),
      'startup_files',
      'read /d/a.md',
      'read /d/b.md',
      'read /d/c.md',
    ]);
    expect(paths()).toEqual(['/d/a.md', '/d/b.md', '/d/c.md']);
    expect(editor.filePath).toBe('/d/b.md');
    expect(showFolderPanel).toHaveBeenCalledWith('');
    expect(tail).toEqual(['folder panel ', 'poller']);
    pressKey();
    expect(handleShortcutKey).toHaveBeenCalledOnce();

    bridge.calls.length = 0;
    await wait(POLL_INTERVAL_MS);
    // The files are as start-up read them: their stamps say so, and none is read again.
    expect(steps()).toEqual([]);
    expect(bridge.callsOf('plugin:fs|file_stamp').map((call) => call.path)).toEqual(['/d/a.md', '/d/b.md', '/d/c.md']);
  });

  it('with start-up files: opens them in order instead of the session, and closes the untitled tab', async () => {
    storeSession(['/d/a.md'], '/d/a.md');
    bridge.startupFiles = ['/d/b.md', '/d/c.md'];
    const { startup, editor, paths } = workspace();
    await startup.runStartup();
    expect(steps().slice(SHELL_EVENTS.length + 1)).toEqual(['startup_files', 'read /d/b.md', 'read /d/c.md']);
    expect(paths()).toEqual(['/d/b.md', '/d/c.md']);
    expect(editor.filePath).toBe('/d/c.md');
  });

  it('hands the stored folder to the folder panel before the poller starts, in both modes', async () => {
    bridge.database.settings.set('folderPath', '"/d"');
    const desktop = workspace();
    await desktop.startup.runStartup();
    expect(desktop.tail).toEqual(['folder panel /d', 'poller']);
    stopFlows();

    bridge.dispose();
    localStorage.setItem(WEB_STATE_KEY, JSON.stringify({ settings: { folderPath: '/d' } }));
    const browser = workspace();
    await browser.startup.runStartup();
    expect(browser.tail).toEqual(['folder panel /d', 'poller']);
  });

  it('goes on after a failed initialize, which puts up the error screen', async () => {
    bridge.fail((call) => call.command === 'plugin:sql|select', 'unable to open database file');
    bridge.startupFiles = ['/d/a.md'];
    const { startup, editor, paths, tail, messages } = workspace();
    await startup.runStartup();
    expect(editor.error).toBe('unable to open database file');
    // The file opened although its recent entry could not be stored: no failure to report.
    expect(paths()).toEqual(['/d/a.md']);
    expect(messages.error).not.toHaveBeenCalled();
    expect(tail).toEqual(['folder panel ', 'poller']);
  });
});

describe('the shell listeners', () => {
  it('hand the close request to the close handler', async () => {
    const { startup, handleCloseRequest } = workspace();
    await startup.runStartup();
    bridge.emit(CLOSE_REQUESTED);
    await settle();
    expect(handleCloseRequest).toHaveBeenCalledOnce();
  });

  it('open only the first path of a drop, and ignore the other drag events', async () => {
    const { startup, paths, messages } = workspace();
    await startup.runStartup();
    bridge.emit(DRAG_ENTER, { paths: ['/d/a.md'], position: { x: 1, y: 1 } });
    bridge.emit(DRAG_OVER, { position: { x: 2, y: 2 } });
    bridge.emit(DRAG_LEAVE, null);
    bridge.emit(DRAG_DROP, { paths: [], position: { x: 2, y: 2 } });
    await settle();
    expect(bridge.callsOf(READ)).toHaveLength(0);
    bridge.emit(DRAG_DROP, { paths: ['/d/b.md', '/d/c.md'], position: { x: 2, y: 2 } });
    await settle();
    expect(paths()).toEqual([null, '/d/b.md']);
    expect(messages.error).not.toHaveBeenCalled();
  });

  it('open the files a later launch hands over, keeping the untitled tab; anything but paths is ignored', async () => {
    const { startup, paths } = workspace();
    await startup.runStartup();
    bridge.emit(OPEN_MARKDOWN_FILES, ['/d/a.md', 7, '/d/b.md']);
    bridge.emit(OPEN_MARKDOWN_FILES, { paths: ['/d/c.md'] });
    await settle();
    expect(paths()).toEqual([null, '/d/a.md', '/d/b.md']);
  });
});

describe('the clean-up', () => {
  it('removes the listeners and the keyboard handler and stops the poller when the workspace goes', async () => {
    const { startup, pressKey, handleShortcutKey } = workspace();
    await startup.runStartup();
    stopFlows();
    await settle();
    for (const event of SHELL_EVENTS) expect(bridge.isListening(event), event).toBe(false);
    pressKey();
    expect(handleShortcutKey).not.toHaveBeenCalled();
    bridge.calls.length = 0;
    await wait(POLL_INTERVAL_MS * 2);
    expect(bridge.callsOf(READ)).toHaveLength(0);
  });

  it('a workspace that goes during start-up keeps no listener, and starts neither the poller nor the shortcuts', async () => {
    bridge.hold('plugin:event|listen');
    const { startup, tail, pressKey, handleShortcutKey } = workspace();
    const started = startup.runStartup();
    await settle();
    stopFlows();
    bridge.stopHolding();
    bridge.nextHeld('plugin:event|listen').release();
    await started;
    await settle();
    for (const event of SHELL_EVENTS) expect(bridge.isListening(event), event).toBe(false);
    expect(tail).toEqual([]);
    pressKey();
    expect(handleShortcutKey).not.toHaveBeenCalled();
  });
});
