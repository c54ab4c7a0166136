// The persistence service against a real SQLite file, through the page's own bridge module and a
// stand-in shell that answers the SQL commands the way the desktop shell does.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openSqliteShell, removeFolder, type SqliteShell } from '../tests/sqlite-adapter';
import { schemaMigrations } from '../tests/schemaMigrations';

type Persistence = typeof import('./persistence');
type DatabaseModule = typeof import('./database');

let shell: SqliteShell;

/** The service as a new page gets it: its module state (the one database open) starts afresh. */
async function newPage(): Promise<Persistence & DatabaseModule> {
  vi.resetModules();
  return { ...(await import('./persistence')), ...(await import('./database')) };
}

/** Gives each listed path its own opened_at, oldest first, so that the order is the test's. */
function stampInOrder(paths: string[]) {
  paths.forEach((path, index) => {
    shell.run("UPDATE recent_files SET opened_at = datetime('2024-01-01 08:00:00', $2) WHERE path = $1", path, `+${index} seconds`);
  });
}

beforeEach(() => {
  shell = openSqliteShell();
});

afterEach(() => {
  shell.dispose();
  removeFolder(shell);
});

describe('the database schema', () => {
  it('is the shell\'s three migration texts, applied at the first load and leaving only the two tables', async () => {
    const migrations = schemaMigrations();
    expect(migrations.map(({ version, description, sql }) => [version, description, Buffer.byteLength(sql)])).toEqual([
      [1, 'create_quillbay_schema', 594],
      [2, 'track_last_disk_content', 69],
      [3, 'remove_local_drafts', 29],
    ]);
    expect(migrations[0]!.sql.endsWith(');\n')).toBe(true);

    const { loadRecentFiles } = await newPage();
    await expect(loadRecentFiles()).resolves.toEqual([]);
    const objects = shell.rows("SELECT type, name FROM sqlite_master WHERE name NOT GLOB 'sqlite_*' AND name NOT GLOB 'applied_*' ORDER BY name");
    expect(objects).toEqual([
      { type: 'index', name: 'idx_recent_files_opened_at' },
      { type: 'table', name: 'recent_files' },
      { type: 'table', name: 'settings' },
    ]);
    expect(shell.rows('PRAGMA journal_mode')).toEqual([{ journal_mode: 'wal' }]);
  });
});

describe('the statements', () => {
  const upsertSetting =
    'INSERT INTO settings (key, value, updated_at) VALUES ($1, $2, CURRENT_TIMESTAMP)\n' +
    '     ON CONFLICT(key) DO UPDATE SET value = $2, updated_at = CURRENT_TIMESTAMP';
  it.each<[string, (service: Persistence) => Promise<unknown>, string, string, string[]]>([
    [
      'loadRecentFiles',
      (s) => s.loadRecentFiles(),
      'select',
      'SELECT path, filename, opened_at FROM recent_files ORDER BY opened_at DESC LIMIT 12',
      [],
    ],
    [
      'addRecentFile',
      (s) => s.addRecentFile('/notes/a.md', 'a.md'),
      'execute',
      "INSERT INTO recent_files (path, filename, opened_at) VALUES ($1, $2, strftime('%Y-%m-%d %H:%M:%f', 'now'))\n" +
        "     ON CONFLICT(path) DO UPDATE SET filename = $2, opened_at = strftime('%Y-%m-%d %H:%M:%f', 'now')",
      ['/notes/a.md', 'a.md'],
    ],
    ['removeRecentFile', (s) => s.removeRecentFile('/notes/a.md'), 'execute', 'DELETE FROM recent_files WHERE path = $1', ['/notes/a.md']],
    ['clearRecentFiles', (s) => s.clearRecentFiles(), 'execute', 'DELETE FROM recent_files', []],
    ['loadSettings', (s) => s.loadSettings(), 'select', 'SELECT key, value FROM settings', []],
    ['saveSetting', (s) => s.saveSetting('layout', 'split'), 'execute', upsertSetting, ['layout', '"split"']],
    ['loadSession', (s) => s.loadSession(), 'select', 'SELECT value FROM settings WHERE key = $1', ['session']],
    [
      'saveSession',
      (s) => s.saveSession({ paths: ['/a.md'], activePath: null }),
      'execute',
      upsertSetting,
      ['session', '{"paths":["/a.md"],"activePath":null}'],
    ],
  ])('%s runs its one statement with bound texts only', async (_name, call, command, query, values) => {
    const service = await newPage();
    await call(service);
    expect(shell.calls.map((c) => c.command)).toEqual(['plugin:sql|load', `plugin:sql|${command}`]);
    expect(shell.calls[0]!.args).toEqual({ db: 'sqlite:quillbay.db' });
    expect(shell.calls[1]!.args).toEqual({ db: 'sqlite:quillbay.db', query, values });
  });
});

describe('settings rows', () => {
  it('hold each value as JSON text and read back parsed, every row counted', async () => {
    const { saveSetting, saveSession, loadSettings } = await newPage();
    await saveSetting('layout', 'preview');
    await saveSetting('splitRatio', 47.5);
    await saveSetting('syncScroll', false);
    await saveSetting('folderPath', '');
    await saveSetting('layout', 'edit');
    await saveSession({ paths: ['/a.md'], activePath: '/a.md' });

    expect(shell.rows('SELECT key, value FROM settings ORDER BY key')).toEqual([
      { key: 'folderPath', value: '""' },
      { key: 'layout', value: '"edit"' },
      { key: 'session', value: '{"paths":["/a.md"],"activePath":"/a.md"}' },
      { key: 'splitRatio', value: '47.5' },
      { key: 'syncScroll', value: 'false' },
    ]);
    await expect(loadSettings()).resolves.toEqual({
      folderPath: '',
      layout: 'edit',
      session: { paths: ['/a.md'], activePath: '/a.md' },
      splitRatio: 47.5,
      syncScroll: false,
    });
  });

  it('one row that is not JSON fails the whole read with the parse error', async () => {
    shell.run("INSERT INTO settings (key, value) VALUES ('theme', '\"dark\"'), ('session', '{broken')");
    const { loadSettings, loadSession } = await newPage();
    const parseError = (() => {
      try {
        JSON.parse('{broken');
      } catch (failure) {
        return failure as Error;
      }
    })()!;
    await expect(loadSettings()).rejects.toThrow(parseError.message);
    await expect(loadSession()).resolves.toEqual({ paths: [], activePath: null });
  });

  it('writes that nobody awaits reach the database in call order, whatever order the transport answers in', async () => {
    const { saveSetting } = await newPage();
    await saveSetting('fontSize', 12);
    shell.answerOverlappingCallsReversed = true;
    const steps = [13, 14, 15, 16].map((size) => saveSetting('fontSize', size));
    await Promise.all(steps);
    expect(shell.rows("SELECT value FROM settings WHERE key = 'fontSize'")).toEqual([{ value: '16' }]);
  });
});

describe('the recent list', () => {
  it('shows the 12 newest of 13, newest first, and a delete brings the 13th back', async () => {
    const { addRecentFile, loadRecentFiles, removeRecentFile, clearRecentFiles } = await newPage();
    const paths = Array.from({ length: 13 }, (_, i) => `/notes/${i + 1}.md`);
    for (const path of paths) await addRecentFile(path, path.slice(7));
    stampInOrder(paths);

    const shown = await loadRecentFiles();
    expect(shown.map((entry) => entry.path)).toEqual(paths.slice(1).reverse());
    expect(shown[0]).toEqual({ path: '/notes/13.md', filename: '13.md', openedAt: '2024-01-01 08:00:12' });

    await removeRecentFile('/notes/7.md');
    const afterDelete = (await loadRecentFiles()).map((entry) => entry.path);
    expect(afterDelete).toHaveLength(12);
    expect(afterDelete).not.toContain('/notes/7.md');
    expect(afterDelete.at(-1)).toBe('/notes/1.md');

    await clearRecentFiles();
    await expect(loadRecentFiles()).resolves.toEqual([]);
  });

  it('lists files opened within one second newest first, and after rows stamped in whole seconds', async () => {
    const { addRecentFile, loadRecentFiles } = await newPage();
    shell.run("INSERT INTO recent_files (path, filename, opened_at) VALUES ('/old.md', 'old.md', '2024-01-01 08:00:00')");
    for (const name of ['a', 'b', 'c']) {
      await addRecentFile(`/${name}.md`, `${name}.md`);
      // the three stamps differ, however fast the opens come
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
    expect((await loadRecentFiles()).map((entry) => entry.path)).toEqual(['/c.md', '/b.md', '/a.md', '/old.md']);
  });

  it('opening a listed file again moves it to the top with its new name and the database\'s time', async () => {
    const { addRecentFile, loadRecentFiles } = await newPage();
    await addRecentFile('/a.md', 'a.md');
    await addRecentFile('/b.md', 'b.md');
    stampInOrder(['/a.md', '/b.md']);
    await addRecentFile('/a.md', 'renamed.md');

    const [top, next] = await loadRecentFiles();
    expect(top).toMatchObject({ path: '/a.md', filename: 'renamed.md' });
    expect(top!.openedAt).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$/);
    expect(next!.path).toBe('/b.md');
    expect(shell.rows('SELECT COUNT(*) AS n FROM recent_files')).toEqual([{ n: 2 }]);
  });
});

describe('the session row', () => {
  it('stores the paths without repeats, cut to the first 12, with any active path', async () => {
    const { saveSession, loadSession } = await newPage();
    const paths = Array.from({ length: 14 }, (_, i) => `/s/${i}.md`);
    await saveSession({ paths: ['/s/0.md', ...paths, '/s/1.md'], activePath: '/s/13.md' });

    const stored = { paths: paths.slice(0, 12), activePath: '/s/13.md' };
    expect(shell.rows("SELECT value FROM settings WHERE key = 'session'")).toEqual([{ value: JSON.stringify(stored) }]);
    await expect(loadSession()).resolves.toEqual(stored);
  });

  it.each([
    ['no row', null],
    ['text that does not parse', '{"paths":['],
    ['JSON that is no session', 'null'],
    ['paths that are not texts', '{"paths":[1,2],"activePath":null}'],
  ])('reads as the empty session for %s', async (_case, value) => {
    if (value !== null) shell.run("INSERT INTO settings (key, value) VALUES ('session', $1)", value);
    const { loadSession } = await newPage();
    await expect(loadSession()).resolves.toEqual({ paths: [], activePath: null });
  });
});

describe('the one database open of a page', () => {
  it('is shared by calls that arrive while it is pending', async () => {
    const { getDatabase, loadSettings, loadRecentFiles, loadSession } = await newPage();
    await Promise.all([loadSettings(), loadRecentFiles(), loadSession(), getDatabase()]);
    expect(shell.argsOf('plugin:sql|load')).toHaveLength(1);
  });

  it('starts at the bootstrap without waiting, and the start-up loads share it', async () => {
    const { startOpeningDatabase, loadSettings, loadRecentFiles, loadSession } = await newPage();
    startOpeningDatabase();
    await vi.waitFor(() => expect(shell.argsOf('plugin:sql|load')).toHaveLength(1));
    await Promise.all([loadSettings(), loadRecentFiles(), loadSession()]);
    expect(shell.argsOf('plugin:sql|load')).toHaveLength(1);
  });

  it('started early and failing, reaches the start-up loads as their failure and nowhere else', async () => {
    shell.loadFailure = 'unable to open database file';
    const { startOpeningDatabase, loadSettings } = await newPage();
    startOpeningDatabase();
    await expect(loadSettings()).rejects.toBe('unable to open database file');
    expect(shell.argsOf('plugin:sql|load')).toHaveLength(1);
  });

  it('keeps a failed load: every later operation fails with its text and the load is not sent again', async () => {
    shell.loadFailure = 'migration 2 was previously applied but has been modified';
    const { getDatabase, loadSettings, saveSetting } = await newPage();
    await expect(loadSettings()).rejects.toBe(shell.loadFailure);
    shell.loadFailure = null;
    await expect(saveSetting('theme', 'dark')).rejects.toBe('migration 2 was previously applied but has been modified');
    await expect(getDatabase()).rejects.toBe('migration 2 was previously applied but has been modified');
    expect(shell.argsOf('plugin:sql|load')).toHaveLength(1);
    expect(shell.calls).toHaveLength(1);
  });

  it('a failing statement rejects with the shell\'s text', async () => {
    const { saveSetting } = await newPage();
    shell.run('DROP TABLE settings');
    await expect(saveSetting('theme', 'dark')).rejects.toBe('no such table: settings');
  });
});

describe('without the desktop shell', () => {
  const KEY = 'quillbay.web-state';
  const stored = () => JSON.parse(localStorage.getItem(KEY) ?? 'null') as Record<string, unknown>;

  beforeEach(() => {
    shell.dispose();
    localStorage.clear();
  });

  it('keeps the three records in one local-storage entry, values as they are', async () => {
    const { saveSetting, loadSettings, addRecentFile, loadRecentFiles, saveSession, loadSession, removeRecentFile } =
      await newPage();
    await saveSetting('splitRatio', 47.5);
    await saveSetting('layout', 'edit');
    for (let i = 0; i < 13; i++) await addRecentFile(`/w/${i}.md`, `${i}.md`);
    await addRecentFile('/w/5.md', 'five.md');
    await saveSession({ paths: ['/a', '/a', '/b'], activePath: '/b' });

    await expect(loadSettings()).resolves.toEqual({ splitRatio: 47.5, layout: 'edit' });
    const recent = await loadRecentFiles();
    expect(recent.map((entry) => entry.path)).toEqual(['/w/5.md', '/w/12.md', '/w/11.md', '/w/10.md', '/w/9.md', '/w/8.md', '/w/7.md', '/w/6.md', '/w/4.md', '/w/3.md', '/w/2.md', '/w/1.md']);
    expect(recent[0]!.filename).toBe('five.md');
    expect(recent[0]!.openedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    await expect(loadSession()).resolves.toEqual({ paths: ['/a', '/b'], activePath: '/b' });

    await removeRecentFile('/w/5.md');
    expect((await loadRecentFiles()).map((entry) => entry.path)).not.toContain('/w/5.md');
    expect(localStorage.length).toBe(1);
    expect(shell.calls).toEqual([]);
  });

  it.each([
    ['no entry', null],
    ['an entry that does not parse', '{"settings":'],
    ['an entry that is no record', '[1,2]'],
  ])('reads %s as three empty records', async (_case, text) => {
    if (text !== null) localStorage.setItem(KEY, text);
    const { loadSettings, loadRecentFiles, loadSession } = await newPage();
    await expect(loadSettings()).resolves.toEqual({});
    await expect(loadRecentFiles()).resolves.toEqual([]);
    await expect(loadSession()).resolves.toEqual({ paths: [], activePath: null });
  });

  it('drops an old draft from the entry at the first read and keeps the rest', async () => {
    localStorage.setItem(KEY, JSON.stringify({ draft: { content: 'old' }, settings: { theme: 'dark' } }));
    const { loadSettings } = await newPage();
    await expect(loadSettings()).resolves.toEqual({ theme: 'dark' });
    expect(stored()).toEqual({ settings: { theme: 'dark' } });
  });

  it('asks for the shell at every call', async () => {
    const { saveSetting } = await newPage();
    await saveSetting('theme', 'dark');
    shell.install();
    await saveSetting('theme', 'light');
    expect(stored()).toEqual({ settings: { theme: 'dark' } });
    expect(shell.rows("SELECT value FROM settings WHERE key = 'theme'")).toEqual([{ value: '"light"' }]);
  });

  it('a storage that refuses the write rejects the call', async () => {
    const { saveSetting } = await newPage();
    const setItem = vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new DOMException('quota exceeded', 'QuotaExceededError');
    });
    await expect(saveSetting('theme', 'dark')).rejects.toThrow('quota exceeded');
    setItem.mockRestore();
  });
});
