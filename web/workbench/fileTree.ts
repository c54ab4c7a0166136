import { isWindowsStylePath } from '../files/fileNames';

/**
 * One node of the folder panel's tree: a listed file, or a folder above listed files. (A type, not an
 * interface, so that the tree component takes it as its option record.)
 */
export type FileTreeNode = {
  /** A file: its path exactly as listed; a folder: the base and the segments down to it. */
  key: string;
  label: string;
  isLeaf: boolean;
  /** Folders only. */
  children?: FileTreeNode[];
};

const byLabel = new Intl.Collator(undefined, { numeric: true });

function sortTree(nodes: FileTreeNode[]): void {
  nodes.sort((a, b) => Number(a.isLeaf) - Number(b.isLeaf) || byLabel.compare(a.label, b.label));
  for (const node of nodes) if (node.children) sortTree(node.children);
}

/**
 * The tree of `files` below `folder`: folders exist only as ancestors of listed files; folders come
 * first, then files, each by name with numbers compared as numbers. "\" separates folders only in a
 * drive-letter or UNC folder; on a "/" system it is an ordinary character of a name.
 */
export function sortedFileTree(files: readonly string[], folder: string): FileTreeNode[] {
  const windows = isWindowsStylePath(folder);
  const slashed = (path: string) => (windows ? path.replace(/\\/g, '/') : path);
  const base = `${slashed(folder).replace(/\/$/, '')}/`;
  const top: FileTreeNode[] = [];
  // Nodes by key, so that each path walks down in constant time a level.
  const folders = new Map<string, FileTreeNode>();
  const leaves = new Set<string>();

  for (const path of files) {
    const segments = slashed(path).slice(base.length).split('/');
    let level = top;
    let key = base.slice(0, -1);
    segments.forEach((segment, index) => {
      if (index === segments.length - 1) {
        if (!leaves.has(path)) level.push({ key: path, label: segment, isLeaf: true });
        leaves.add(path);
        return;
      }
      key = `${key}/${segment}`;
      let node = folders.get(key);
      if (!node) {
        node = { key, label: segment, isLeaf: false, children: [] };
        folders.set(key, node);
        level.push(node);
      }
      level = node.children!;
    });
  }
  sortTree(top);
  return top;
}

/**
 * The part of a sorted tree whose files' paths below the folder contain `filter` (case-insensitive),
 * with the folders above them; the order stays the sorted one. Sorting once per listing keeps the
 * collator out of every keystroke in the filter.
 */
export function filterFileTree(tree: FileTreeNode[], filter: string): FileTreeNode[] {
  const needle = filter.toLocaleLowerCase();
  if (needle === '') return tree;
  const keep = (nodes: FileTreeNode[], prefix: string): FileTreeNode[] =>
    nodes.flatMap((node) => {
      const relative = prefix + node.label;
      if (node.isLeaf) return relative.toLocaleLowerCase().includes(needle) ? [node] : [];
      const children = keep(node.children!, `${relative}/`);
      return children.length > 0 ? [{ ...node, children }] : [];
    });
  return keep(tree, '');
}

/** The tree of `files` below `folder`, keeping only paths whose part below the folder contains `filter`. */
export function buildFileTree(files: readonly string[], folder: string, filter = ''): FileTreeNode[] {
  return filterFileTree(sortedFileTree(files, folder), filter);
}
