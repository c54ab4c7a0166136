// The store's settings, recent list and session against a real SQLite file behind a stand-in shell.
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openSqliteShell, removeFolder, type SqliteShell } from '../tests/sqlite-adapter';
import { defaultSettings } from './settings';
import { welcomeDocument } from './welcomeDocument';

let shell: SqliteShell;

/** The store of a new page: module state (the page's one database open) and store start afresh. */
async function newPage() {
  vi.resetModules();
  const { useEditorStore } = await import('./editor');
  setActivePinia(createPinia());
  return useEditorStore();
}

/** The program ends and starts again on the same database file. */
async function nextRun() {
  shell.restart();
  return newPage();
}

const settingRows = () => shell.rows('SELECT key, value FROM settings ORDER BY key');
const storedSession = () => shell.rows("SELECT value FROM settings WHERE key = 'session'")[0]?.value;

beforeEach(() => {
  shell = openSqliteShell();
});

afterEach(() => {
  shell.dispose();
  removeFolder(shell);
});

describe('start-up', () => {
  it('the first run keeps the welcome document and writes nothing but welcomeShown', async () => {
    const store = await newPage();
    await expect(store.initialize()).resolves.toEqual({ paths: [], activePath: null });
    expect(store.ready).toBe(true);
    expect(store.error).toBeNull();
    expect(store.settings).toEqual(defaultSettings);
    expect(store.recentFiles).toEqual([]);
    expect(store.content).toBe(welcomeDocument);
    expect(settingRows()).toEqual([{ key: 'welcomeShown', value: 'true' }]);
    expect(shell.argsOf('plugin:sql|load')).toHaveLength(1);
  });

  it('the next run starts with the welcome tab empty and clean and every stored member in place', async () => {
    const first = await newPage();
    await first.initialize();
    await first.setTheme('dark');
    await first.setReadingWidth(1000);

    const store = await nextRun();
    await store.initialize();
    expect(store.content).toBe('');
    expect(store.dirty).toBe(false);
    expect(store.settings).toEqual({ ...defaultSettings, theme: 'dark', readingWidth: 1000, welcomeShown: true });
  });

  it('a settings row that is not JSON fails the start with the parse error, the session row too', async () => {
    shell.run("INSERT INTO settings (key, value) VALUES ('welcomeShown', 'true'), ('session', '{\"paths\": [')");
    const store = await newPage();
    await expect(store.initialize()).resolves.toBeUndefined();
    expect(store.error).toMatch(/JSON/);
    expect(store.ready).toBe(false);
    expect(store.settings).toEqual(defaultSettings);
    expect(store.content).toBe(welcomeDocument);
  });

  it('a failed open is the error, and a retry fails again at once with the same text', async () => {
    shell.loadFailure = 'migration 4 was previously applied but is missing in the resolved migrations';
    const store = await newPage();
    await store.initialize();
    expect(store.error).toBe(shell.loadFailure);

    shell.loadFailure = null;
    await store.initialize();
    expect(store.error).toBe('migration 4 was previously applied but is missing in the resolved migrations');
    expect(store.ready).toBe(false);
    expect(shell.calls).toHaveLength(1);
  });
});

describe('setters', () => {
  it.each([
    ['setSplitRatio', 25, 'splitRatio', '30'],
    ['setSplitRatio', 47.5, 'splitRatio', '47.5'],
    ['setSplitRatio', 70.25, 'splitRatio', '70'],
    ['setFontSize', 30, 'fontSize', '24'],
    ['setFontSize', 12.5, 'fontSize', '12.5'],
    ['setReadingWidth', 100, 'readingWidth', '600'],
    ['setLayout', 'preview', 'layout', '"preview"'],
    ['setLocale', 'en-US', 'locale', '"en-US"'],
    ['setSyncScroll', false, 'syncScroll', 'false'],
    ['setFolderPath', '/home/me/笔记', 'folderPath', '"/home/me/笔记"'],
  ] as const)('%s(%s) stores %s as %s and the next run reads it back', async (setter, given, key, json) => {
    const store = await newPage();
    await (store[setter] as (value: typeof given) => Promise<void>)(given);
    expect(shell.rows('SELECT value FROM settings WHERE key = $1', key)).toEqual([{ value: json }]);

    const next = await nextRun();
    await next.initialize();
    expect(next.settings[key]).toEqual(JSON.parse(json));
  });

  it('a failed write keeps the value in memory and rejects with the shell\'s text', async () => {
    const store = await newPage();
    await store.initialize();
    shell.run('DROP TABLE settings');
    await expect(store.setLayout('edit')).rejects.toBe('no such table: settings');
    await expect(store.setFontSize(30)).rejects.toBe('no such table: settings');
    expect(store.settings).toMatchObject({ layout: 'edit', fontSize: 24 });
  });

  it('slider steps that nobody awaits leave the last one stored, whatever order the answers come in', async () => {
    const store = await newPage();
    await store.initialize();
    shell.answerOverlappingCallsReversed = true;
    for (const width of [620, 640, 660, 680]) void store.setReadingWidth(width);
    await store.setReadingWidth(700);
    expect(shell.rows("SELECT value FROM settings WHERE key = 'readingWidth'")).toEqual([{ value: '700' }]);
  });
});

describe('the session', () => {
  it('stores file-backed tabs in order without repeats, and the active path', async () => {
    const store = await newPage();
    await store.initialize();
    await store.loadDocument('/a.md', 'a.md', 'A');
    await store.loadDocument('/b.md', 'b.md', 'B');
    store.newDocument();
    store.markSaved('/a.md', 'a.md');
    store.activateDocument(store.tabs.find((tab) => tab.filePath === '/b.md')!.id);
    await store.persistSession();
    expect(store.tabs.map((tab) => tab.filePath)).toEqual([null, '/a.md', '/b.md', '/a.md']);
    expect(storedSession()).toBe('{"paths":["/a.md","/b.md"],"activePath":"/b.md"}');

    const next = await nextRun();
    await expect(next.initialize()).resolves.toEqual({ paths: ['/a.md', '/b.md'], activePath: '/b.md' });
  });

  it('keeps the first 12 of 13 file-backed tabs while the active path names the 13th', async () => {
    const store = await newPage();
    await store.initialize();
    const paths = Array.from({ length: 13 }, (_, i) => `/docs/${String(i + 1).padStart(2, '0')}.md`);
    for (const path of paths) await store.loadDocument(path, path.slice(6), '');
    await store.persistSession();
    expect(JSON.parse(String(storedSession()))).toEqual({ paths: paths.slice(0, 12), activePath: '/docs/13.md' });
  });
});

describe('background writes', () => {
  it('failing session and recent writes started by tab actions change nothing and raise no unhandled rejection', async () => {
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    try {
      const store = await newPage();
      await store.initialize();
      await store.loadDocument('/a.md', 'a.md', 'A');
      const listed = [...store.recentFiles];
      shell.run('DROP TABLE settings');
      shell.run('DROP TABLE recent_files');
      const executes = () => shell.argsOf('plugin:sql|execute').length;
      const before = executes();

      store.newDocument();
      store.markSaved('/n.md', 'n.md');
      store.activateDocument(store.tabs[0]!.id);
      store.closeDocument(store.activeTabId);
      await vi.waitFor(() => expect(executes()).toBe(before + 5));
      await new Promise((resolve) => setTimeout(resolve, 20));

      expect(store.recentFiles).toEqual(listed);
      expect(store.tabs.map((tab) => tab.filePath)).toEqual(['/a.md', '/n.md']);
      expect(unhandled).toEqual([]);
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
  });
});

describe('the recent list', () => {
  it('after 13 opens shows the newest 12, and deleting one brings the oldest back', async () => {
    const store = await newPage();
    await store.initialize();
    const paths = Array.from({ length: 13 }, (_, i) => `/r/${i + 1}.md`);
    for (const [index, path] of paths.entries()) {
      await store.loadDocument(path, `${index + 1}.md`, '');
      // Opens within one second share a time; spread them so that the order is known.
      shell.run("UPDATE recent_files SET opened_at = datetime('2024-05-01 10:00:00', $2) WHERE path = $1", path, `+${index} seconds`);
    }
    await store.deleteRecent('/r/13.md');
    expect(store.recentFiles.map((entry) => entry.path)).toEqual(paths.slice(0, 12).reverse());

    const next = await nextRun();
    await next.initialize();
    expect(next.recentFiles.map((entry) => entry.path)).toEqual(paths.slice(0, 12).reverse());
    await next.clearRecent();
    expect(next.recentFiles).toEqual([]);
    expect(shell.rows('SELECT COUNT(*) AS n FROM recent_files')).toEqual([{ n: 0 }]);
  });

  it('a failed delete rejects with the shell\'s text and leaves the list as it was', async () => {
    const store = await newPage();
    await store.initialize();
    await store.loadDocument('/x.md', 'x.md', '');
    const listed = [...store.recentFiles];
    shell.run('DROP TABLE recent_files');
    await expect(store.deleteRecent('/x.md')).rejects.toBe('no such table: recent_files');
    await expect(store.clearRecent()).rejects.toBe('no such table: recent_files');
    expect(store.recentFiles).toEqual(listed);
  });
});
