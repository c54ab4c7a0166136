/** The open files of a run: file-backed tabs in tab order and the active tab's file. */
export interface Session {
  paths: string[];
  activePath: string | null;
}

/** How many paths a stored session keeps; the active path may lie beyond them. */
export const SESSION_PATH_LIMIT = 12;

export function emptySession(): Session {
  return { paths: [], activePath: null };
}

/**
 * The session of the given tabs as they are now. Repeats and the cut to the first
 * paths are left to the writer, which applies them to every session it stores.
 */
export function sessionOfTabs(
  tabs: readonly { filePath: string | null }[],
  activeTab: { filePath: string | null },
): Session {
  const paths: string[] = [];
  for (const tab of tabs) {
    if (tab.filePath !== null) paths.push(tab.filePath);
  }
  return { paths, activePath: activeTab.filePath };
}

/** The session as it is stored: repeated paths removed (the first kept), then cut to the limit. */
export function storableSession(session: Session): Session {
  return { paths: [...new Set(session.paths)].slice(0, SESSION_PATH_LIMIT), activePath: session.activePath };
}

/**
 * A stored value taken back as a session when it has a session's shape, unchanged; anything else
 * (null, a number, paths that are not texts) would break the restore that reads it, so it counts
 * as no session at all.
 */
export function sessionFromStored(value: unknown): Session {
  if (typeof value !== 'object' || value === null) return emptySession();
  const { paths, activePath } = value as Record<string, unknown>;
  const pathsValid = Array.isArray(paths) && paths.every((path) => typeof path === 'string');
  const activeValid = activePath === null || typeof activePath === 'string';
  return pathsValid && activeValid ? (value as Session) : emptySession();
}
