// The persistence service of the store: the recent list, the settings and the session, kept in the
// local database when the page runs in the desktop shell and in local storage otherwise. The shell
// is looked for at every call.
import { isDesktopShell } from '../bridge';
import { getDatabase } from './database';
import { databaseService } from './databaseService';
import type { PersistenceService, StoredSettings } from './persistenceService';
import type { RecentFile } from './recentFile';
import type { Session } from './session';
import type { Settings } from './settings';
import { webStateService } from './webStateService';

export type { StoredSettings } from './persistenceService';

function service(): PersistenceService {
  return isDesktopShell() ? databaseService : webStateService;
}

/**
 * Starts opening the local database (the shell then applies its migrations) without waiting, so
 * that the open runs while the page mounts; `initialize` gets this same open. Without the shell
 * there is nothing to open.
 */
export function startOpeningDatabase(): void {
  if (isDesktopShell()) void getDatabase().catch(() => undefined);
}

/** The 12 newest recent entries, newest first. */
export function loadRecentFiles(): Promise<RecentFile[]> {
  return service().loadRecentFiles();
}

/** Adds the path to the recent list, or refreshes its name and time when it is listed. */
export function addRecentFile(path: string, filename: string): Promise<void> {
  return service().addRecentFile(path, filename);
}

export function removeRecentFile(path: string): Promise<void> {
  return service().removeRecentFile(path);
}

export function clearRecentFiles(): Promise<void> {
  return service().clearRecentFiles();
}

/** Every stored settings row, its value parsed; one row that does not parse fails the whole read. */
export function loadSettings(): Promise<StoredSettings> {
  return service().loadSettings();
}

export function saveSetting<K extends keyof Settings>(key: K, value: Settings[K]): Promise<void> {
  return service().saveSetting(key, value);
}

/** The stored session; the empty session when none is stored or it does not parse. */
export function loadSession(): Promise<Session> {
  return service().loadSession();
}

/** Stores the session with repeated paths removed (first kept) and at most the first 12 paths. */
export function saveSession(session: Session): Promise<void> {
  return service().saveSession(session);
}
