import { describe, expect, it } from 'vitest';
import { buildFileTree, filterFileTree, sortedFileTree, type FileTreeNode } from './fileTree';

/** The tree as nested labels: a folder as [label, children], a file as its label. */
function shape(nodes: FileTreeNode[]): unknown[] {
  return nodes.map((node) => (node.isLeaf ? node.label : [node.label, shape(node.children ?? [])]));
}

describe('buildFileTree', () => {
  const windowsFiles = ['D:\\n\\z.md', 'D:\\n\\a10.md', 'D:\\n\\a2.md', 'D:\\n\\a\\x.md', 'D:\\n\\a\\b\\c.md'];
  const linuxFiles = ['/n/z.md', '/n/a10.md', '/n/a2.md', '/n/a/x.md', '/n/a/b/c.md'];
  const expected = [['a', [['b', ['c.md']], 'x.md']], 'a2.md', 'a10.md', 'z.md'];

  it.each([
    ['a drive-letter folder', windowsFiles, 'D:\\n'],
    ['a drive-letter folder with a trailing separator', windowsFiles, 'D:\\n\\'],
    ['a "/" folder', linuxFiles, '/n'],
    ['a "/" folder with a trailing separator', linuxFiles, '/n/'],
  ])('sorts folders first, then files with numbers compared as numbers (%s)', (_, files, folder) => {
    expect(shape(buildFileTree(files, folder))).toEqual(expected);
  });

  it('keys files by their listed path and folders by the base and their segments', () => {
    const [folder] = buildFileTree(windowsFiles, 'D:\\n');
    expect(folder!.key).toBe('D:/n/a');
    expect(folder!.children!.map((node) => node.key)).toEqual(['D:/n/a/b', 'D:\\n\\a\\x.md']);
  });

  it('keeps "\\" as a name character below a "/" folder', () => {
    const tree = buildFileTree(['/n/a\\x.md', '/n/b.md'], '/n');
    expect(tree).toEqual([
      { key: '/n/a\\x.md', label: 'a\\x.md', isLeaf: true },
      { key: '/n/b.md', label: 'b.md', isLeaf: true },
    ]);
  });

  it.each([
    ['B', [['a', [['b', ['c.md']]]], 'B.md']],
    ['b', [['a', [['b', ['c.md']]]], 'B.md']],
    ['x', [['a', ['x.md']]]],
    ['nothing', []],
  ])('keeps with filter %j only the paths that contain it below the folder, in any case', (filter, tree) => {
    expect(shape(buildFileTree(['/n/a/b/c.md', '/n/a/x.md', '/n/B.md', '/n/z.md'], '/n', filter))).toEqual(tree);
  });

  it('filters one sorted tree again and again without changing it, matching across a folder separator', () => {
    const sorted = sortedFileTree(['/n/a/b/c.md', '/n/a/x.md', '/n/B.md'], '/n');
    expect(shape(filterFileTree(sorted, 'A/B'))).toEqual([['a', [['b', ['c.md']]]]]);
    expect(shape(filterFileTree(sorted, 'x'))).toEqual([['a', ['x.md']]]);
    expect(shape(sorted)).toEqual([['a', [['b', ['c.md']], 'x.md']], 'B.md']);
  });

  it('does not match the filter against the folder itself', () => {
    expect(buildFileTree(['/notes/a.md'], '/notes', 'notes')).toEqual([]);
  });

  it('lists a path given twice once', () => {
    expect(shape(buildFileTree(['/n/a/x.md', '/n/a/x.md'], '/n'))).toEqual([['a', ['x.md']]]);
  });
});
