/** One entry of the recent-files list. */
export interface RecentFile {
  path: string;
  /** The name the recent dialog shows. */
  filename: string;
  /** When the file was last opened or saved, as the store that keeps the list wrote it. */
  openedAt: string;
}

/** How many entries the list shows; the database keeps every entry, so older ones come back after a delete. */
export const RECENT_FILES_SHOWN = 12;
