// The image folder beside a document: its name, the copy of one image into it, its copy when the
// document is saved under another name, and the address under which the web view loads an image.
// Image copies are written directly, not through the document write queue.
import { convertFileSrc, isDesktopShell } from '../bridge';
import { baseName, call as bridge } from './fileService';

const LAST_EXTENSION = /\.[^.]+$/;
// Everything but letters, digits, ".", "_" and "-" (in the Unicode sense) becomes one "-".
const NOT_IN_STEM = /[^\p{L}\p{N}._-]+/gu;
const EDGE_DASHES = /^-+|-+$/g;
const LOADS_AS_IS = /^(https?:|data:|asset:|blob:)/i;
// Paths use "/" alone; "\\" is an ordinary character of a file name here.
const ABSOLUTE_PATH = /^\//;

interface DirectoryEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

const joinPath = (first: string, second: string) => bridge<string>('plugin:path|join', { paths: [first, second] });
const folderOf = (path: string) => bridge<string>('plugin:path|dirname', { path });
const pathExists = (path: string) => bridge<boolean>('plugin:fs|exists', { path });
const copyFile = (fromPath: string, toPath: string) => bridge<void>('plugin:fs|copy_file', { fromPath, toPath });

async function ensureFolder(path: string): Promise<void> {
  if (!(await pathExists(path))) await bridge<void>('plugin:fs|mkdir', { path, options: { recursive: true } });
}

/** The document's file name without its last extension, followed by "_assets". */
export function assetsFolderName(documentPath: string): string {
  const nameStart = documentPath.lastIndexOf('/') + 1;
  return `${documentPath.slice(nameStart).replace(LAST_EXTENSION, '')}_assets`;
}

/**
 * The name an imported image gets in the folder: the import time, "-", the image's stem made safe
 * ("image" when nothing is left of it), ".", and its extension as it was.
 */
export function assetFileName(imageName: string, extension: string, time: number): string {
  const stem = imageName.slice(0, imageName.length - extension.length - 1);
  return `${time}-${stem.replace(NOT_IN_STEM, '-').replace(EDGE_DASHES, '') || 'image'}.${extension}`;
}

async function assetsFolderOf(documentPath: string): Promise<string> {
  return joinPath(await folderOf(documentPath), assetsFolderName(documentPath));
}

/**
 * Copies the image into the document's image folder (made when missing) and answers the reference
 * the document holds for it: the folder name, "/" and the copy's name, relative to the document.
 */
export async function importImageAsset(imagePath: string, documentPath: string): Promise<string> {
  const folder = await assetsFolderOf(documentPath);
  await ensureFolder(folder);
  const imageName = await baseName(imagePath);
  const extension = await bridge<string>('plugin:path|extname', { path: imagePath });
  const fileName = assetFileName(imageName, extension, Date.now());
  await copyFile(imagePath, await joinPath(folder, fileName));
  return `${assetsFolderName(documentPath)}/${fileName}`;
}

type CopyStep = { kind: 'folder'; to: string } | { kind: 'file'; from: string; to: string };

/**
 * Copies the source folder with everything in it into the target, one entry at a time, replacing
 * files already there. The whole source is listed before anything is written, so a target that
 * lies inside the source (a document saved into its own image folder) is never copied into itself:
 * a fresh target is not in the listing, and one that exists already is left out of it. Links are
 * not followed, and only files and folders are copied: a link may lead back up the tree, and a
 * pipe or a device is no image.
 */
export async function copyFolder(source: string, target: string): Promise<void> {
  const steps: CopyStep[] = [];
  await planCopy(source, target, target, steps);
  await ensureFolder(target);
  for (const step of steps) {
    if (step.kind === 'folder') await ensureFolder(step.to);
    else await copyFile(step.from, step.to);
  }
}

async function planCopy(source: string, target: string, root: string, steps: CopyStep[]): Promise<void> {
  const entries = await bridge<DirectoryEntry[]>('plugin:fs|read_dir', { path: source });
  for (const entry of entries) {
    if (!entry.isDirectory && !entry.isFile) continue;
    const from = await joinPath(source, entry.name);
    const to = await joinPath(target, entry.name);
    if (entry.isFile) {
      steps.push({ kind: 'file', from, to });
    } else if (from !== root) {
      steps.push({ kind: 'folder', to });
      await planCopy(from, to, root, steps);
    }
  }
}

/** A folder in the form the save-as comparison uses: no trailing separators, lower case. */
function comparableFolder(path: string): string {
  return path.replace(/\/+$/, '').toLowerCase();
}

/**
 * When the document moves to another image folder, copies its folder there and answers the text
 * with every "<old folder name>/" replaced by "<new folder name>/", both taken literally; otherwise
 * (the same folder, or no folder to copy) answers the text unchanged.
 */
export async function copyAssetsForSaveAs(text: string, oldPath: string, newPath: string): Promise<string> {
  const oldFolder = await assetsFolderOf(oldPath);
  const newFolder = await assetsFolderOf(newPath);
  if (comparableFolder(oldFolder) === comparableFolder(newFolder)) return text;
  if (!(await pathExists(oldFolder))) return text;
  await copyFolder(oldFolder, newFolder);
  return text.split(`${assetsFolderName(oldPath)}/`).join(`${assetsFolderName(newPath)}/`);
}

function percentDecoded(source: string): string {
  try {
    return decodeURIComponent(source);
  } catch {
    return source;
  }
}

/**
 * The address the web view loads for an image source as the document wrote it: remote, data, asset
 * and blob sources as they are; a local path, absolute or relative to the document's folder, as an
 * asset-protocol URL. Without a document path or without the desktop bridge, the source as it is.
 */
export async function resolveImageSrc(documentPath: string | null | undefined, source: string): Promise<string> {
  if (!documentPath || LOADS_AS_IS.test(source) || !isDesktopShell()) return source;
  const decoded = percentDecoded(source);
  const path = ABSOLUTE_PATH.test(decoded) ? decoded : await joinPath(await folderOf(documentPath), decoded);
  return convertFileSrc(path);
}
