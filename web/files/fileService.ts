// The interface's one road to files: the native dialogs, reading, path helpers, the per-path writer
// of documents, the two save operations and the folder listing. It holds no state but `writeQueue`
// and, in diskRecords, what its reads and writes last saw of each document file.
import { invoke, isDesktopShell, type InvokeOptions } from '../bridge';
import { digestOfKnownText, recordDiskText } from './diskRecords';
import { decodeDocument, digestOfBytes, encodeDocument, type DecodedDocument } from './documentText';
import { ExternalModificationError, UndecodableFileError } from './fileErrors';
import { comparablePath, exportTarget, isMarkdownFileName, markdownTarget } from './fileNames';
import { stampOf, type FileStamp } from './fileStamp';

export interface DialogFilter {
  name: string;
  /** Without the dot. */
  extensions: string[];
}

export const markdownFilters: DialogFilter[] = [{ name: 'Markdown', extensions: ['md', 'markdown', 'txt'] }];
const documentFilters: DialogFilter[] = [{ name: 'Document', extensions: ['html', 'htm', 'docx'] }];
const imageFilters: DialogFilter[] = [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'] }];

export const PROTECTED_TARGET_MESSAGE = '请选择其他文件名，原文件需要保留';

interface DirectoryEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

type BridgeArgs = Record<string, unknown> | Uint8Array<ArrayBuffer>;

/** A bridge call whose failure text becomes an error with that text as its message. */
export async function call<T>(command: string, args?: BridgeArgs, options?: InvokeOptions): Promise<T> {
  try {
    return await invoke<T>(command, args, options);
  } catch (failure) {
    throw new Error(String(failure));
  }
}

// Dialogs. A cancelled dialog answers null, and anything but a text counts as nothing chosen.

async function openDialog(options: Record<string, unknown>): Promise<string | undefined> {
  if (!isDesktopShell()) return undefined;
  const chosen = await call<unknown>('plugin:dialog|open', { options });
  return typeof chosen === 'string' ? chosen : undefined;
}

async function saveDialog(defaultName: string, filters: DialogFilter[]): Promise<string | undefined> {
  // A bare name: no starting folder is proposed, not even the document's own.
  const chosen = await call<unknown>('plugin:dialog|save', { options: { defaultPath: defaultName, filters } });
  return typeof chosen === 'string' ? chosen : undefined;
}

export function openMarkdownDialog(): Promise<string | undefined> {
  return openDialog({ multiple: false, filters: markdownFilters });
}

export function openFolderDialog(): Promise<string | undefined> {
  return openDialog({ directory: true, multiple: false });
}

export function openImportDialog(): Promise<string | undefined> {
  return openDialog({ multiple: false, filters: documentFilters });
}

export function openImageDialog(): Promise<string | undefined> {
  return openDialog({ multiple: false, filters: imageFilters });
}

// Reading and path helpers; they have no fallback without the bridge.

async function readDocument(path: string): Promise<DecodedDocument> {
  return decodeDocument(new Uint8Array(await call<ArrayBuffer>('plugin:fs|read_text_file', { path })));
}

/** The file's stamp (through links); rejects when it cannot be taken. */
export async function fileStamp(path: string): Promise<FileStamp> {
  const stamp = stampOf(await call<unknown>('plugin:fs|file_stamp', { path }));
  if (!stamp) throw new Error('the file stamp is malformed');
  return stamp;
}

/** The file's text: UTF-8, a leading byte-order mark dropped, invalid sequences as U+FFFD. */
export async function readText(path: string): Promise<string> {
  return readTextAfterStamp(path, await fileStamp(path).catch(() => null));
}

/**
 * `readText` for a caller that has just taken the file's stamp (null: it could not be taken). The
 * stamp is recorded with the text read: taken before the read, any change after it shows in a later
 * stamp, so an unchanged stamp means the file still holds this text.
 */
export async function readTextAfterStamp(path: string, stamp: FileStamp | null): Promise<string> {
  const { text } = await readDocument(path);
  recordDiskText(path, text, stamp);
  return text;
}

export async function readBytes(path: string): Promise<Uint8Array> {
  return new Uint8Array(await call<ArrayBuffer>('plugin:fs|read_file', { path }));
}

/** The last component of the path; rejects when it has none. */
export function baseName(path: string): Promise<string> {
  return call<string>('plugin:path|basename', { path });
}

/** The extension without the dot, in lower case; rejects when the path has none. */
export async function extName(path: string): Promise<string> {
  return (await call<string>('plugin:path|extname', { path })).toLowerCase();
}

function exists(path: string): Promise<boolean> {
  return call<boolean>('plugin:fs|exists', { path });
}

// Writing.

/** How the shell refuses a write whose file no longer holds the expected text. */
export const CHANGED_ON_DISK_PREFIX = 'file changed on disk at path: ';

/**
 * Writes the bytes; with `expectedDigest` (the SHA-256 of what the file must hold), the shell
 * compares the file just before it puts the new bytes in place and refuses when it differs.
 */
function writeBytesTo(
  command: 'plugin:fs|write_text_file' | 'plugin:fs|write_file',
  path: string,
  bytes: Uint8Array<ArrayBuffer>,
  expectedDigest?: string,
) {
  const headers: Record<string, string> = { path: encodeURIComponent(path) };
  if (expectedDigest !== undefined) headers['expected-sha256'] = expectedDigest;
  return call<unknown>(command, bytes, { headers });
}

/** Per path as the caller spelled it, the newest write that has not settled yet. */
const writeQueue = new Map<string, Promise<void>>();

/**
 * Writes a document whole, after every earlier write to the same path has settled. With an
 * expected text, the shell writes only over a file that still holds it (or already the new text),
 * comparing right before the replacement; nothing is written when another program changed it
 * (`ExternalModificationError`), when it is gone (the shell's open error), or when its bytes are
 * not valid UTF-8 (`UndecodableFileError`): the text held for such a file has lost those bytes.
 */
export function writeMarkdownFile(path: string, text: string, expected?: string): Promise<void> {
  const earlier = writeQueue.get(path) ?? Promise.resolve();
  const write = earlier.catch(() => undefined).then(() => checkedWrite(path, text, expected));
  writeQueue.set(path, write);
  const forget = () => {
    if (writeQueue.get(path) === write) writeQueue.delete(path);
  };
  write.then(forget, forget);
  return write;
}

async function checkedWrite(path: string, text: string, expected: string | undefined): Promise<void> {
  const bytes = encodeDocument(text);
  let answer: unknown;
  try {
    const expectedDigest = expected === undefined ? undefined : await digestOfKnownText(path, expected);
    answer = await writeBytesTo('plugin:fs|write_text_file', path, bytes, expectedDigest);
  } catch (failure) {
    if (expected === undefined || !(failure instanceof Error) || !failure.message.startsWith(CHANGED_ON_DISK_PREFIX)) {
      throw failure;
    }
    throw await refusalOf(path, text, expected);
  }
  // The written text is what the next checked write of this path expects: its digest comes from the
  // bytes at hand, once, and the stamp the shell answered tells the poller the file as it was left.
  recordDiskText(path, text, stampOf(answer), digestOfBytes(bytes));
}

/**
 * Why the shell refused: the file's text as it is now, for the external-change dialog. The bytes of
 * a file that is not valid UTF-8 never match a text; when only they stand in the way (the text read
 * equals one the write accepts), the file is undecodable rather than changed.
 */
async function refusalOf(path: string, text: string, expected: string): Promise<Error> {
  const disk = await readDocument(path);
  if (!disk.validUtf8 && (disk.text === expected || disk.text === text)) return new UndecodableFileError(path);
  return new ExternalModificationError(path, disk.text);
}

/**
 * The dialog asked about replacing the chosen file, not about the name lengthened by an extension;
 * a file under that longer name is replaced only when the user says so.
 */
async function mayWriteTo(chosen: string, target: string): Promise<boolean> {
  if (target === chosen || !(await exists(target))) return true;
  const answer = await call<unknown>('plugin:dialog|message', {
    message: `${target} 已存在。要替换它吗？`,
    title: '文件已存在',
    kind: 'warning',
    buttons: 'OkCancel',
  });
  return answer === true;
}

/**
 * Asks for a target, proposing the default name, and writes the text there; answers the written
 * path, or nothing when cancelled. A target equal to the protected path is refused.
 */
export async function saveMarkdownAs(text: string, defaultName: string, protectedPath?: string): Promise<string | undefined> {
  if (!isDesktopShell()) {
    downloadFile(text, defaultName, 'text/markdown;charset=utf-8');
    return defaultName;
  }
  const chosen = await saveDialog(defaultName, markdownFilters);
  if (chosen === undefined) return undefined;
  const target = markdownTarget(chosen);
  if (protectedPath !== undefined && comparablePath(target) === comparablePath(protectedPath)) {
    throw new Error(PROTECTED_TARGET_MESSAGE);
  }
  if (!(await mayWriteTo(chosen, target))) return undefined;
  await writeMarkdownFile(target, text);
  return target;
}

/** Asks for a target and writes the export there directly, outside the queue and unchecked. */
export async function saveExportFile(
  data: string | Uint8Array<ArrayBuffer>,
  defaultName: string,
  extension: string,
  mimeType: string,
): Promise<string | undefined> {
  if (!isDesktopShell()) {
    downloadFile(data, defaultName, mimeType);
    return defaultName;
  }
  const chosen = await saveDialog(defaultName, [{ name: extension.toUpperCase(), extensions: [extension] }]);
  if (chosen === undefined) return undefined;
  const target = exportTarget(chosen, extension);
  if (!(await mayWriteTo(chosen, target))) return undefined;
  if (typeof data === 'string') await writeBytesTo('plugin:fs|write_text_file', target, encodeDocument(data));
  else await writeBytesTo('plugin:fs|write_file', target, data);
  return target;
}

/** Hands the data to the browser as a download (only when the page runs without the shell). */
export function downloadFile(data: string | Uint8Array<ArrayBuffer>, name: string, mimeType: string): void {
  const url = URL.createObjectURL(new Blob([data], { type: mimeType }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  URL.revokeObjectURL(url);
}

// Listing.

/**
 * The Markdown files below the folder at any depth, sorted. Links are not followed into folders
 * (a link's entry is no directory), so the walk cannot run in a cycle. Any failing step fails all.
 */
export async function listMarkdownFiles(folder: string): Promise<string[]> {
  const found: string[] = [];
  await walkFolder(folder, found);
  return sortPaths(found);
}

/** A folder's Markdown files, and the folders below it that could not be read. */
export interface FolderListing {
  files: string[];
  unreadableFolders: string[];
}

/**
 * `listMarkdownFiles` that passes over an unreadable folder below `folder` (a name that is not
 * UTF-8, a folder of another user) and names it, so that one such folder does not hide every
 * other file. The folder itself unreadable still rejects.
 */
export async function listMarkdownFolder(folder: string): Promise<FolderListing> {
  const files: string[] = [];
  const unreadableFolders: string[] = [];
  await walkFolder(folder, files, unreadableFolders);
  return { files: sortPaths(files), unreadableFolders: sortPaths(unreadableFolders) };
}

function sortPaths(paths: string[]): string[] {
  return paths.sort((a, b) => a.localeCompare(b));
}

/**
 * Depth first; the entries of one folder are joined and walked at the same time, since the result is
 * sorted anyway. A link is neither folder nor file to the listing, so a link loop cannot loop it.
 */
async function walkFolder(folder: string, found: string[], unreadable?: string[]): Promise<void> {
  const entries = await call<DirectoryEntry[]>('plugin:fs|read_dir', { path: folder });
  await Promise.all(
    entries.map(async (entry) => {
      if (!entry.isDirectory && !isMarkdownFileName(entry.name)) return;
      const path = await call<string>('plugin:path|join', { paths: [folder, entry.name] });
      if (!entry.isDirectory) found.push(path);
      else if (!unreadable) await walkFolder(path, found);
      else await walkFolder(path, found, unreadable).catch(() => void unreadable.push(path));
    }),
  );
}
