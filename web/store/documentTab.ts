/** One open document. Its fields change in place, so a record held across a wait stays current. */
export interface DocumentTab {
  id: string;
  /** Display name and default save name; may be empty. */
  filename: string;
  /** Absolute path of the file behind the tab; null until the tab is first saved. */
  filePath: string | null;
  /** The current Markdown text. */
  content: string;
  /** The text known to be in the file; "" for a tab without a file. */
  lastDiskContent: string;
}

export const UNTITLED_FILENAME = '未命名文档.md';

/** A tab is unsaved exactly when its text differs from the disk's, compared as exact texts. */
export function isUnsaved(tab: DocumentTab): boolean {
  return tab.content !== tab.lastDiskContent;
}

/** Ids are "tab-<creation time in ms>-<counter>"; the counter makes them unique within the page. */
export function createTabIdFactory(now: () => number = Date.now): () => string {
  let counter = 0;
  return () => `tab-${now()}-${counter++}`;
}
