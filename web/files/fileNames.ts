// Naming rules of the file service and the save flows. Pure: no bridge call.

const MARKDOWN_FILE_NAME = /\.(md|markdown|txt)$/i;
const LAST_EXTENSION = /\.[^.]+$/;
// Drive-letter and UNC spellings, which the system compares without regard to case or slash kind.
const WINDOWS_STYLE_PATH = /^[a-z]:|^\\\\/i;

/** A name or path that ends in ".md", ".markdown" or ".txt", in any letter case. */
export function isMarkdownFileName(name: string): boolean {
  return MARKDOWN_FILE_NAME.test(name);
}

/** Where Save as writes: the chosen path when it is a Markdown file name, else with ".md" appended. */
export function markdownTarget(chosen: string): string {
  return isMarkdownFileName(chosen) ? chosen : `${chosen}.md`;
}

/** Where an export writes: the chosen path when it already ends in "." + extension (any case). */
export function exportTarget(chosen: string, extension: string): string {
  return chosen.toLowerCase().endsWith(`.${extension}`) ? chosen : `${chosen}.${extension}`;
}

/** A drive-letter or UNC path, where "\\" separates folders; elsewhere it is a name character. */
export function isWindowsStylePath(path: string): boolean {
  return WINDOWS_STYLE_PATH.test(path);
}

/** A path in the form the keep-both copy compares it in. */
export function comparablePath(path: string): string {
  return isWindowsStylePath(path) ? path.replace(/\\/g, '/').toLowerCase() : path;
}

/** The name the keep-both copy proposes: the file name without its last extension + "-本地副本.md". */
export function localCopyName(filename: string): string {
  return `${filename.replace(LAST_EXTENSION, '')}-本地副本.md`;
}
