import type { Session } from './session';
import { emptySession } from './session';
import type { Settings } from './settings';

/** One entry of the recent-files list. */
export interface RecentFile {
  path: string;
  filename: string;
  /** When the file was last opened or saved, as the database stored it. */
  openedAt: string;
}

/** Stored settings rows: each key with its value parsed from JSON, whatever that value is. */
export type StoredSettings = Record<string, unknown>;

// The persistence service. Every function runs one statement against the local database
// and rejects with the database's error. Until the database connection lands, each
// answers as an empty database would and stores nothing.

/** The 12 newest recent entries, newest first. */
export async function loadRecentFiles(): Promise<RecentFile[]> {
  return [];
}

/** Adds the path to the recent list, or refreshes its name and time when it is listed. */
export async function addRecentFile(_path: string, _filename: string): Promise<void> {}

export async function removeRecentFile(_path: string): Promise<void> {}

export async function clearRecentFiles(): Promise<void> {}

export async function loadSettings(): Promise<StoredSettings> {
  return {};
}

export async function saveSetting<K extends keyof Settings>(_key: K, _value: Settings[K]): Promise<void> {}

/** The stored session; the empty session when none is stored or it does not parse. */
export async function loadSession(): Promise<Session> {
  return emptySession();
}

/** Stores the session with repeated paths removed (first kept) and at most the first 12 paths. */
export async function saveSession(_session: Session): Promise<void> {}
