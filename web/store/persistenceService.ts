import type { RecentFile } from './recentFile';
import type { Session } from './session';

/** Stored settings: each key with its value parsed from JSON, whatever that value is. */
export type StoredSettings = Record<string, unknown>;

/**
 * What the store keeps between runs: the recent list, the settings and the session. Every
 * operation answers a promise that rejects with the storage's failure (a text from the shell).
 */
export interface PersistenceService {
  /** The newest recent entries, newest first. */
  loadRecentFiles(): Promise<RecentFile[]>;
  /** Adds the path, or refreshes its name and time when it is listed already. */
  addRecentFile(path: string, filename: string): Promise<void>;
  removeRecentFile(path: string): Promise<void>;
  clearRecentFiles(): Promise<void>;
  loadSettings(): Promise<StoredSettings>;
  saveSetting(key: string, value: unknown): Promise<void>;
  /** The stored session; the empty session when none is stored or it cannot be read. */
  loadSession(): Promise<Session>;
  /** Stores the session without repeated paths (the first kept) and with at most the first 12. */
  saveSession(session: Session): Promise<void>;
}
