import type { PersistenceService, StoredSettings } from './persistenceService';
import { RECENT_FILES_SHOWN, type RecentFile } from './recentFile';
import { sessionFromStored, storableSession, type Session } from './session';

/** The local-storage entry that stands in for the database when the page runs in a plain browser. */
export const WEB_STATE_KEY = 'quillbay.web-state';

interface WebState {
  recent: RecentFile[];
  settings: StoredSettings;
  session: Session;
}

type StoredRecord = Record<string, unknown>;

function isRecord(value: unknown): value is StoredRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The stored record, or an empty one when the entry is missing or does not parse. A draft left by
 * an earlier version is dropped from the entry at once: nothing reads it any more.
 */
function readRecord(): StoredRecord {
  const text = localStorage.getItem(WEB_STATE_KEY);
  let record: StoredRecord = {};
  if (text !== null) {
    try {
      const parsed: unknown = JSON.parse(text);
      if (isRecord(parsed)) record = parsed;
    } catch {
      // an unreadable entry counts as an empty one
    }
  }
  if ('draft' in record) {
    const { draft: _dropped, ...rest } = record;
    record = rest;
    localStorage.setItem(WEB_STATE_KEY, JSON.stringify(record));
  }
  return record;
}

// A member of the wrong kind counts as missing, like an absent one.
function stateOf(record: StoredRecord): WebState {
  return {
    recent: Array.isArray(record.recent) ? (record.recent as RecentFile[]) : [],
    settings: isRecord(record.settings) ? record.settings : {},
    session: sessionFromStored(record.session),
  };
}

function readState(): WebState {
  return stateOf(readRecord());
}

/** Reads the record, changes one member and writes the whole record back, all in one go. */
function update(change: (state: WebState) => Partial<WebState>): void {
  const record = readRecord();
  localStorage.setItem(WEB_STATE_KEY, JSON.stringify({ ...record, ...change(stateOf(record)) }));
}

/** The persistence service over the browser's local storage, for a page without the desktop shell. */
export const webStateService: PersistenceService = {
  loadRecentFiles: async () => readState().recent,

  addRecentFile: async (path, filename) =>
    update(({ recent }) => {
      const entry: RecentFile = { path, filename, openedAt: new Date().toISOString() };
      return { recent: [entry, ...recent.filter((listed) => listed.path !== path)].slice(0, RECENT_FILES_SHOWN) };
    }),

  removeRecentFile: async (path) => update(({ recent }) => ({ recent: recent.filter((entry) => entry.path !== path) })),

  clearRecentFiles: async () => update(() => ({ recent: [] })),

  loadSettings: async () => readState().settings,

  // The value itself goes into the record, not a JSON text within the JSON.
  saveSetting: async (key, value) => update(({ settings }) => ({ settings: { ...settings, [key]: value } })),

  loadSession: async () => readState().session,

  saveSession: async (session) => update(() => ({ session: storableSession(session) })),
};
