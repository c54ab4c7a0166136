/** The open files of a run: file-backed tabs in tab order and the active tab's file. */
export interface Session {
  paths: string[];
  activePath: string | null;
}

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
