// Opening documents and restoring the session, against the fake bridge's disk and database; held
// reads let the user act while files are still opening.
import { describe, expect, it, vi } from 'vitest';
import { welcomeDocument } from '../store/welcomeDocument';
import { on, settle } from '../tests/fakeBridge';
import { bridge, freshStore, useFakeWorkspace } from '../tests/workspaceFixture';
import { useOpening } from './useOpening';

const READ = 'plugin:fs|read_text_file';
const OPEN_DIALOG = 'plugin:dialog|open';
const DELETE_RECENT = (call: { command: string; args: Record<string, unknown> }) =>
  call.command === 'plugin:sql|execute' && String(call.args.query).startsWith('DELETE FROM recent_files');

useFakeWorkspace();

function notOpen(path: string): string {
  return `failed to open file at path: ${path} with error: No such file or directory`;
}

/** A ready store (the first run's, with the welcome text, at the first call), the files on disk and the paths in the recent list. */
async function started(files: Record<string, string> = {}, recent: string[] = []) {
  for (const [path, text] of Object.entries(files)) bridge.disk.writeText(path, text);
  for (const path of recent) bridge.database.addRecent(path, path.slice(path.lastIndexOf('/') + 1));
  const editor = freshStore();
  await editor.initialize();
  const messages = { error: vi.fn() };
  const opening = useOpening({ messages });
  const paths = () => editor.tabs.map((tab) => tab.filePath);
  const activePath = () => editor.filePath;
  return { editor, messages, opening, paths, activePath };
}

describe('openDocument', () => {
  it('opens a path in a new clean active tab, puts it on top of the recent list and stores the session', async () => {
    const { editor, opening, paths, messages } = await started({ '/d/a.md': 'A', '/d/b.md': 'B' }, ['/d/b.md']);
    await opening.openDocument('/d/a.md');
    expect(paths()).toEqual([null, '/d/a.md']);
    expect(editor).toMatchObject({ filename: 'a.md', content: 'A', dirty: false });
    expect(bridge.database.recentPaths()).toEqual(['/d/a.md', '/d/b.md']);
    await settle();
    expect(JSON.parse(bridge.database.settings.get('session')!)).toEqual({ paths: ['/d/a.md'], activePath: '/d/a.md' });
    expect(messages.error).not.toHaveBeenCalled();
  });

  it('activates a tab that has the path and keeps its unsaved text, after reading the file all the same', async () => {
    const { editor, opening, paths, messages } = await started({ '/d/a.md': 'A' });
    await opening.openDocument('/d/a.md');
    editor.updateContent('mine');
    const own = editor.activeTabId;
    editor.newDocument();
    await opening.openDocument('/d/a.md');
    expect(paths()).toEqual([null, '/d/a.md', null]);
    expect(editor.activeTabId).toBe(own);
    expect(editor.content).toBe('mine');
    expect(bridge.callsOf(READ)).toHaveLength(2);

    // When it cannot be read, the tab is not activated.
    editor.newDocument();
    const untitled = editor.activeTabId;
    bridge.disk.remove('/d/a.md');
    await opening.openDocument('/d/a.md');
    expect(editor.activeTabId).toBe(untitled);
    expect(messages.error).toHaveBeenCalledExactlyOnceWith(`无法打开文件：${notOpen('/d/a.md')}`);
  });

  it.each([
    ['a missing file', '/d/gone.md', notOpen('/d/gone.md')],
    ['a folder', '/d/folder', notOpen('/d/folder')],
  ])('%s given by a caller shows "无法打开文件：" with the error and leaves the recent list', async (_case, path, error) => {
    bridge.disk.addFolder('/d/folder');
    const { opening, paths, messages } = await started({ '/d/a.md': 'A' }, ['/d/a.md', path]);
    await opening.openDocument(path);
    expect(messages.error).toHaveBeenCalledExactlyOnceWith(`无法打开文件：${error}`);
    expect(bridge.database.recentPaths()).toEqual(['/d/a.md']);
    expect(paths()).toEqual([null]);
  });

  it('shows "无法打开文件：" even when the path cannot be taken off the recent list', async () => {
    const { opening, messages } = await started({}, ['/d/gone.md']);
    bridge.fail(DELETE_RECENT, 'database is locked');
    await opening.openDocument('/d/gone.md');
    expect(bridge.callsOf(DELETE_RECENT)).toHaveLength(1);
    expect(messages.error).toHaveBeenCalledExactlyOnceWith(`无法打开文件：${notOpen('/d/gone.md')}`);
  });

  it('asks with the open dialog without a path; a cancel does nothing, and a chosen file that fails keeps its recent entry', async () => {
    const { opening, paths, messages } = await started({ '/d/a.md': 'A' }, ['/d/gone.md']);
    bridge.queueAnswer(OPEN_DIALOG, null);
    await opening.openDocument();
    expect(bridge.callsOf(OPEN_DIALOG)[0]!.args).toEqual({
      options: { multiple: false, filters: [{ name: 'Markdown', extensions: ['md', 'markdown', 'txt'] }] },
    });
    expect(bridge.callsOf(READ)).toHaveLength(0);
    expect(messages.error).not.toHaveBeenCalled();

    bridge.queueAnswer(OPEN_DIALOG, '/d/a.md');
    await opening.openDocument();
    expect(paths()).toEqual([null, '/d/a.md']);

    bridge.queueAnswer(OPEN_DIALOG, '/d/gone.md');
    await opening.openDocument();
    expect(messages.error).toHaveBeenCalledExactlyOnceWith(`无法打开文件：${notOpen('/d/gone.md')}`);
    expect(bridge.database.recentPaths()).toContain('/d/gone.md');
    expect(bridge.callsOf(DELETE_RECENT)).toHaveLength(0);
  });

  it('closes the recent-files dialog when a file opens, and leaves it open when it fails', async () => {
    const { opening } = await started({ '/d/a.md': 'A' });
    opening.recentDialogShown.value = true;
    await opening.openDocument('/d/gone.md');
    expect(opening.recentDialogShown.value).toBe(true);
    await opening.openDocument('/d/a.md');
    expect(opening.recentDialogShown.value).toBe(false);
  });

  it('opens the file although the recent list cannot be stored: the tab is there, and nothing is reported', async () => {
    const { opening, paths, messages } = await started({ '/d/a.md': 'A' });
    bridge.fail((call) => call.command === 'plugin:sql|execute' && String(call.args.query).startsWith('INSERT INTO recent_files'), 'disk I/O error');
    await opening.openDocument('/d/a.md');
    expect(paths()).toEqual([null, '/d/a.md']);
    expect(messages.error).not.toHaveBeenCalled();
  });
});

describe('openPaths', () => {
  it('opens the paths in order, the last active, and closes the untitled start tab even with the unsaved welcome text', async () => {
    const { editor, opening, paths, activePath } = await started({ '/d/a.md': 'A', '/d/b.md': 'B' });
    expect(editor).toMatchObject({ content: welcomeDocument, dirty: true });
    await opening.openPaths(['/d/a.md', '/d/b.md'], true);
    expect(paths()).toEqual(['/d/a.md', '/d/b.md']);
    expect(activePath()).toBe('/d/b.md');
  });

  it('reports a failing path and goes on; when none opens, the untitled tab stays', async () => {
    const { opening, paths, messages } = await started({ '/d/b.md': 'B' });
    await opening.openPaths(['/d/gone.md', '/d/b.md'], true);
    expect(paths()).toEqual(['/d/b.md']);
    expect(messages.error).toHaveBeenCalledExactlyOnceWith(`无法打开文件：${notOpen('/d/gone.md')}`);

    const second = await started();
    await second.opening.openPaths(['/d/gone.md'], true);
    expect(second.paths()).toEqual([null]);
  });

  it('keeps the untitled tab without closeUntitled, and when text was typed into it while the files opened', async () => {
    const { opening, paths } = await started({ '/d/a.md': 'A', '/d/b.md': 'B' });
    await opening.openPaths(['/d/a.md']);
    expect(paths()).toEqual([null, '/d/a.md']);

    const next = await started();
    bridge.hold(on(READ, '/d/b.md'));
    const opened = next.opening.openPaths(['/d/b.md'], true);
    await settle();
    next.editor.updateContent('我的笔记');
    bridge.nextHeld(on(READ, '/d/b.md')).release();
    await opened;
    expect(next.paths()).toEqual([null, '/d/b.md']);
    expect(next.editor.tabs[0]!.content).toBe('我的笔记');
  });
});

describe('restoreSession', () => {
  it('reopens the files in order, closes the untitled tab and activates the active path', async () => {
    const { opening, paths, activePath } = await started({ '/d/a.md': 'A', '/d/b.md': 'B', '/d/c.md': 'C' });
    await opening.restoreSession({ paths: ['/d/a.md', '/d/b.md', '/d/c.md'], activePath: '/d/b.md' });
    expect(paths()).toEqual(['/d/a.md', '/d/b.md', '/d/c.md']);
    expect(activePath()).toBe('/d/b.md');
  });

  it('skips a missing file in silence and takes it off the recent list; when none opens, the untitled tab stays', async () => {
    const { opening, paths, activePath, messages } = await started({ '/d/a.md': 'A' }, ['/d/gone.md', '/d/a.md']);
    await opening.restoreSession({ paths: ['/d/gone.md', '/d/a.md'], activePath: '/d/gone.md' });
    expect(paths()).toEqual(['/d/a.md']);
    expect(activePath()).toBe('/d/a.md');
    expect(bridge.database.recentPaths()).toEqual(['/d/a.md']);
    expect(messages.error).not.toHaveBeenCalled();

    const next = await started({}, ['/d/gone.md']);
    await next.opening.restoreSession({ paths: ['/d/gone.md'], activePath: null });
    expect(next.paths()).toEqual([null]);
    expect(next.messages.error).not.toHaveBeenCalled();
  });

  it('does nothing without a session or with no paths in it', async () => {
    const { opening, paths } = await started();
    await opening.restoreSession(undefined);
    await opening.restoreSession({ paths: [], activePath: '/d/a.md' });
    expect(paths()).toEqual([null]);
    expect(bridge.callsOf(READ)).toHaveLength(0);
  });
});
