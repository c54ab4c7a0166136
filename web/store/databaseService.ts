import { inCallOrder } from './callOrder';
import { getDatabase } from './database';
import type { PersistenceService, StoredSettings } from './persistenceService';
import { RECENT_FILES_SHOWN, type RecentFile } from './recentFile';
import { emptySession, sessionFromStored, storableSession, type Session } from './session';

// The statements character for character; the continuation lines start with five spaces.
const SELECT_RECENT_FILES = `SELECT path, filename, opened_at FROM recent_files ORDER BY opened_at DESC LIMIT ${RECENT_FILES_SHOWN}`;
// The opening time to the millisecond: files opened within one second (those of a command line)
// would otherwise tie and list in any order. It still sorts with the whole seconds of older rows.
const OPENED_NOW = "strftime('%Y-%m-%d %H:%M:%f', 'now')";
const UPSERT_RECENT_FILE =
  `INSERT INTO recent_files (path, filename, opened_at) VALUES ($1, $2, ${OPENED_NOW})\n` +
  `     ON CONFLICT(path) DO UPDATE SET filename = $2, opened_at = ${OPENED_NOW}`;
const DELETE_RECENT_FILE = 'DELETE FROM recent_files WHERE path = $1';
const DELETE_RECENT_FILES = 'DELETE FROM recent_files';
const SELECT_SETTINGS = 'SELECT key, value FROM settings';
const UPSERT_SETTING =
  'INSERT INTO settings (key, value, updated_at) VALUES ($1, $2, CURRENT_TIMESTAMP)\n' +
  '     ON CONFLICT(key) DO UPDATE SET value = $2, updated_at = CURRENT_TIMESTAMP';
const SELECT_SETTING = 'SELECT value FROM settings WHERE key = $1';

const SESSION_KEY = 'session';

interface RecentFileRow {
  path: string;
  filename: string;
  opened_at: string;
}

interface SettingRow {
  key: string;
  value: string;
}

// Two writes that nobody awaits (a slider's steps, the session after each tab change) must not
// overtake each other on their way to the database, or the older value would be the one kept.
const inWriteOrder = inCallOrder();

function write(query: string, values: readonly string[] = []): Promise<void> {
  return inWriteOrder(async () => {
    const database = await getDatabase();
    await database.execute(query, values);
  });
}

async function select<Row>(query: string, values: readonly string[] = []): Promise<Row[]> {
  const database = await getDatabase();
  return database.select<Row>(query, values);
}

/** The stored JSON text parsed, or undefined when it does not parse. */
function parseStored(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** The persistence service over the local database of the desktop shell. */
export const databaseService: PersistenceService = {
  async loadRecentFiles(): Promise<RecentFile[]> {
    const rows = await select<RecentFileRow>(SELECT_RECENT_FILES);
    return rows.map((row) => ({ path: row.path, filename: row.filename, openedAt: row.opened_at }));
  },

  addRecentFile: (path, filename) => write(UPSERT_RECENT_FILE, [path, filename]),

  removeRecentFile: (path) => write(DELETE_RECENT_FILE, [path]),

  clearRecentFiles: () => write(DELETE_RECENT_FILES),

  async loadSettings(): Promise<StoredSettings> {
    const rows = await select<SettingRow>(SELECT_SETTINGS);
    // One unreadable row fails the whole read with the parse error, as the start-up expects.
    return Object.fromEntries(rows.map((row) => [row.key, JSON.parse(row.value) as unknown]));
  },

  saveSetting: (key, value) => write(UPSERT_SETTING, [key, JSON.stringify(value)]),

  async loadSession(): Promise<Session> {
    const [row] = await select<Pick<SettingRow, 'value'>>(SELECT_SETTING, [SESSION_KEY]);
    return row ? sessionFromStored(parseStored(row.value)) : emptySession();
  },

  saveSession: (session) => write(UPSERT_SETTING, [SESSION_KEY, JSON.stringify(storableSession(session))]),
};
