// The image folder's naming rules, the import of one image, the folder copy at Save as and the
// image addresses, against the fake bridge's disk; Save as runs through the real saving flow.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bridge, openWorkspace, type, useFakeWorkspace, wait } from '../tests/workspaceFixture';
import {
  assetFileName,
  assetsFolderName,
  copyAssetsForSaveAs,
  copyFolder,
  importImageAsset,
  resolveImageSrc,
} from './imageAssets';
import { useExternalChanges } from './useExternalChanges';
import { useSaving } from './useSaving';

const T = 1_700_000_000_123;
const COPY = 'plugin:fs|copy_file';
const MKDIR = 'plugin:fs|mkdir';
const WRITE = 'plugin:fs|write_text_file';

useFakeWorkspace();

afterEach(() => {
  vi.restoreAllMocks();
});

/** The asset-protocol URL of a local path. */
const asset = (path: string) => `asset://localhost/${encodeURIComponent(path)}`;

/** Every file below the folder, by its path relative to it, with its text. */
function filesBelow(folder: string): Record<string, string> {
  const found: Record<string, string> = {};
  const walk = (dir: string, prefix: string) => {
    for (const { name, kind } of bridge.disk.list(dir)) {
      if (kind === 'folder') walk(`${dir}/${name}`, `${prefix}${name}/`);
      if (kind === 'file') found[`${prefix}${name}`] = bridge.disk.text(`${dir}/${name}`)!;
    }
  };
  walk(folder, '');
  return found;
}

describe('naming', () => {
  it.each([
    ['/x/plan.md', 'plan_assets'],
    ['/x/plan.old.md', 'plan.old_assets'],
    ['/x/README', 'README_assets'],
    ['/x/plan.', 'plan._assets'],
    ['/x/.md', '_assets'],
    ['/x/notes/', '_assets'],
    ['/x/C:\\docs\\My Notes.md', 'C:\\docs\\My Notes_assets'],
    ['/x/旅行 计划.markdown', '旅行 计划_assets'],
    ['/x/a$&(1)+[b].md', 'a$&(1)+[b]_assets'],
  ])('the image folder of %s is %s', (path, name) => {
    expect(assetsFolderName(path)).toBe(name);
  });

  it.each([
    ['Photo.PNG', 'PNG', `${T}-Photo.PNG`],
    ['my photo (1).jpg', 'jpg', `${T}-my-photo-1.jpg`],
    ['Sunset Beach.JPG', 'JPG', `${T}-Sunset-Beach.JPG`],
    ['★.gif', 'gif', `${T}-image.gif`],
    ['日落 海滩.webp', 'webp', `${T}-日落-海滩.webp`],
    ['café № ٣.png', 'png', `${T}-café-٣.png`],
    ['--a__b..c--.svg', 'svg', `${T}-a__b..c.svg`],
    ['x.y.jpeg', 'jpeg', `${T}-x.y.jpeg`],
  ])('an image named %s (extension %s) is copied as %s', (name, extension, fileName) => {
    expect(assetFileName(name, extension, T)).toBe(fileName);
  });
});

describe('importImageAsset', () => {
  beforeEach(() => {
    vi.spyOn(Date, 'now').mockReturnValue(T);
    bridge.disk.writeText('/pics/Sunset Beach.JPG', 'sunset');
    bridge.disk.writeText('/docs/My Trip.md', '# trip');
  });

  it('copies the image into a new folder beside the document and answers the reference as written', async () => {
    await expect(importImageAsset('/pics/Sunset Beach.JPG', '/docs/My Trip.md')).resolves.toBe(
      `My Trip_assets/${T}-Sunset-Beach.JPG`,
    );
    expect(filesBelow('/docs/My Trip_assets')).toEqual({ [`${T}-Sunset-Beach.JPG`]: 'sunset' });
    expect(bridge.callsOf(MKDIR)[0]?.args).toEqual({ path: '/docs/My Trip_assets', options: { recursive: true } });
    expect(bridge.disk.text('/pics/Sunset Beach.JPG')).toBe('sunset');
  });

  it('uses the folder that is already there', async () => {
    bridge.disk.writeText('/docs/My Trip_assets/old.png', 'old');
    await importImageAsset('/pics/Sunset Beach.JPG', '/docs/My Trip.md');
    expect(bridge.callsOf(MKDIR)).toHaveLength(0);
    expect(Object.keys(filesBelow('/docs/My Trip_assets'))).toEqual(['old.png', `${T}-Sunset-Beach.JPG`]);
  });

  it.each([
    ['an image without an extension', '/pics/README', 'path does not have an extension'],
    [
      'an image that is gone',
      '/pics/gone.png',
      `failed to copy file from path: /pics/gone.png, to path: /docs/My Trip_assets/${T}-gone.png with error: No such file or directory`,
    ],
  ])('%s fails with the bridge text', async (_, image, text) => {
    bridge.disk.writeText('/pics/README', 'no extension');
    await expect(importImageAsset(image, '/docs/My Trip.md')).rejects.toThrow(text);
  });

  it('fails when the folder cannot be made', async () => {
    bridge.fail(MKDIR, 'failed to create directory at path: /docs/My Trip_assets with error: Permission denied');
    await expect(importImageAsset('/pics/Sunset Beach.JPG', '/docs/My Trip.md')).rejects.toThrow(
      'failed to create directory at path: /docs/My Trip_assets with error: Permission denied',
    );
    expect(bridge.callsOf(COPY)).toHaveLength(0);
  });
});

describe('resolveImageSrc', () => {
  it.each([
    ['a remote image', 'https://example.com/a.png', 'https://example.com/a.png'],
    ['a scheme in capitals', 'HTTPS://EXAMPLE.COM/A.PNG', 'HTTPS://EXAMPLE.COM/A.PNG'],
    ['plain http', 'http:a.png', 'http:a.png'],
    ['a data URL', 'data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['an asset URL', 'asset://localhost/%2Fimg%2Fa.png', 'asset://localhost/%2Fimg%2Fa.png'],
    ['a blob URL', 'Blob:https://x/1', 'Blob:https://x/1'],
    ['a relative reference, percent-decoded', 'trip_assets/a%20b.png', asset('/docs/trip_assets/a b.png')],
    ['a reference with spaces as written', 'trip_assets/a b.png', asset('/docs/trip_assets/a b.png')],
    ['an invalid percent escape, used undecoded', '100%.png', asset('/docs/100%.png')],
    ['a reference that climbs out of the folder', '../img/x.png', asset('/img/x.png')],
    ['an absolute path', '/img/x.png', asset('/img/x.png')],
    ['an encoded absolute path', '%2Fimg%2Fx.png', asset('/img/x.png')],
    ['a drive-letter name, relative here', 'D:/img/x.png', asset('/docs/D:/img/x.png')],
    ['backslashes, ordinary characters here', '\\\\server\\x.png', asset('/docs/\\\\server\\x.png')],
    ['another scheme, taken as a relative path', 'file:x.png', asset('/docs/file:x.png')],
  ])('%s: %s', async (_, source, address) => {
    await expect(resolveImageSrc('/docs/trip.md', source)).resolves.toBe(address);
  });

  it.each([null, undefined, ''])('keeps every source of a document without a path (%s)', async (path) => {
    await expect(resolveImageSrc(path, 'trip_assets/a.png')).resolves.toBe('trip_assets/a.png');
    await expect(resolveImageSrc(path, '/img/a.png')).resolves.toBe('/img/a.png');
    expect(bridge.calls).toHaveLength(0);
  });

  it('keeps the source without the desktop bridge', async () => {
    bridge.dispose();
    await expect(resolveImageSrc('/docs/trip.md', 'trip_assets/a.png')).resolves.toBe('trip_assets/a.png');
  });

  it('rejects when a path operation fails', async () => {
    await expect(resolveImageSrc('/', 'a.png')).rejects.toThrow('path does not have a parent');
  });
});

describe('copyAssetsForSaveAs', () => {
  const TEXT = '![a](<plan_assets/1.png>) ![b](myplan_assets/2.png) ![c](plan_assets\\3.png) plan_assets';

  beforeEach(() => {
    bridge.disk.writeText('/a/plan.md', TEXT);
    bridge.disk.writeText('/a/plan_assets/1.png', 'one');
    bridge.disk.writeText('/a/plan_assets/sub/2.png', 'two');
    bridge.disk.addFolder('/b');
  });

  it('copies the folder to the new one and rewrites every "plan_assets/" literally, nothing else', async () => {
    await expect(copyAssetsForSaveAs(TEXT, '/a/plan.md', '/b/final.md')).resolves.toBe(
      '![a](<final_assets/1.png>) ![b](myfinal_assets/2.png) ![c](plan_assets\\3.png) plan_assets',
    );
    expect(filesBelow('/b/final_assets')).toEqual({ '1.png': 'one', 'sub/2.png': 'two' });
    expect(filesBelow('/a/plan_assets')).toEqual({ '1.png': 'one', 'sub/2.png': 'two' });
  });

  it.each([
    ['to the same stem in the same folder', '/a/plan.txt'],
    ['to a name differing only in letter case', '/a/PLAN.md'],
  ])('copies nothing and rewrites nothing when saving %s', async (_, target) => {
    await expect(copyAssetsForSaveAs(TEXT, '/a/plan.md', target)).resolves.toBe(TEXT);
    expect(bridge.callsOf((call) => call.command === COPY || call.command === MKDIR)).toHaveLength(0);
  });

  it('copies nothing and rewrites nothing when the old folder does not exist', async () => {
    bridge.disk.remove('/a/plan_assets');
    await expect(copyAssetsForSaveAs(TEXT, '/a/plan.md', '/b/final.md')).resolves.toBe(TEXT);
    expect(bridge.disk.isFolder('/b/final_assets')).toBe(false);
  });

  it('takes folder names with pattern and replacement characters as plain text', async () => {
    bridge.disk.writeText('/a/a.(b)+$_assets/x.png', 'x');
    const text = '![](a.(b)+$_assets/x.png) ![](axb_assets/y.png)';
    await expect(copyAssetsForSaveAs(text, '/a/a.(b)+$.md', '/b/$&$1.md')).resolves.toBe(
      '![]($&$1_assets/x.png) ![](axb_assets/y.png)',
    );
    expect(filesBelow('/b/$&$1_assets')).toEqual({ 'x.png': 'x' });
  });

  it('rejects with the first failing copy and keeps what was copied before it', async () => {
    bridge.fail((call) => call.command === COPY && call.args.fromPath === '/a/plan_assets/sub/2.png', 'copy refused');
    await expect(copyAssetsForSaveAs(TEXT, '/a/plan.md', '/b/final.md')).rejects.toThrow('copy refused');
    expect(filesBelow('/b/final_assets')).toEqual({ '1.png': 'one' });
  });
});

describe('copyFolder into its own tree', () => {
  beforeEach(() => {
    bridge.disk.writeText('/d/plan_assets/1.png', 'one');
    bridge.disk.writeText('/d/plan_assets/sub/2.png', 'two');
  });

  it('saving a document into its own image folder copies the folder once, not into itself', async () => {
    const text = '![](plan_assets/1.png)';
    await expect(copyAssetsForSaveAs(text, '/d/plan.md', '/d/plan_assets/final.md')).resolves.toBe('![](final_assets/1.png)');
    expect(filesBelow('/d/plan_assets/final_assets')).toEqual({ '1.png': 'one', 'sub/2.png': 'two' });

    // Once more into the same place: the target is there now, inside the source, and is left out.
    bridge.disk.writeText('/d/plan_assets/3.png', 'three');
    await copyAssetsForSaveAs(text, '/d/plan.md', '/d/plan_assets/final.md');
    expect(filesBelow('/d/plan_assets/final_assets')).toEqual({ '1.png': 'one', 'sub/2.png': 'two', '3.png': 'three' });
  });

  it('a target deeper inside the source is left out at its own level', async () => {
    await copyFolder('/d/plan_assets', '/d/plan_assets/sub/final_assets');
    await copyFolder('/d/plan_assets', '/d/plan_assets/sub/final_assets');
    expect(filesBelow('/d/plan_assets/sub/final_assets')).toEqual({ '1.png': 'one', 'sub/2.png': 'two' });
  });

  it('a target inside the source under another spelling (through a linked folder) is not copied into itself', async () => {
    bridge.disk.addLink('/alias', '/d');
    // Should the copy ever descend into its own target, it fails here instead of running on without end.
    bridge.fail((call) => (call.path ?? String(call.args.toPath)).split('final_assets').length > 3, 'nested too deep');
    await expect(copyAssetsForSaveAs('![](plan_assets/1.png)', '/d/plan.md', '/alias/plan_assets/final.md')).resolves.toBe(
      '![](final_assets/1.png)',
    );
    expect(filesBelow('/d/plan_assets/final_assets')).toEqual({ '1.png': 'one', 'sub/2.png': 'two' });
    expect(bridge.disk.isFolder('/d/plan_assets/final_assets/final_assets')).toBe(false);
  });

  it('follows no link: neither one back to the folder itself nor one to a file elsewhere', async () => {
    bridge.disk.addLink('/d/plan_assets/loop', '/d/plan_assets');
    bridge.disk.writeText('/pics/far.png', 'far');
    bridge.disk.addLink('/d/plan_assets/far.png', '/pics/far.png');
    await copyFolder('/d/plan_assets', '/e/final_assets');
    expect(filesBelow('/e/final_assets')).toEqual({ '1.png': 'one', 'sub/2.png': 'two' });
  });
});

describe('Save as of a document with images, through the saving flow', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it('the new file and the tab hold the rewritten references, and no autosave writes the old ones back', async () => {
    const original = '# Plan\n![图片](<plan_assets/1.png>)\n';
    bridge.disk.writeText('/a/plan_assets/1.png', 'one');
    bridge.disk.addFolder('/b');
    const { editor, saving, messages } = await openWorkspace({ '/a/plan.md': original }, (messages) => ({
      saving: useSaving({ conflicts: useExternalChanges(), messages, copyAssetsForSaveAs }),
    }));
    const id = editor.activeTabId;

    // Typed just before Save as: the autosave timer is running with the old references in the text.
    await type(editor, `${original}more\n`);
    bridge.queueAnswer('plugin:dialog|save', '/b/final.md');
    await expect(saving.saveDocument(true)).resolves.toBe(true);
    await wait(2000);

    const rewritten = '# Plan\n![图片](<final_assets/1.png>)\nmore\n';
    const tab = editor.tabs.find((candidate) => candidate.id === id)!;
    expect([bridge.disk.text('/b/final.md'), tab.content, tab.lastDiskContent, tab.filePath]).toEqual([
      rewritten,
      rewritten,
      rewritten,
      '/b/final.md',
    ]);
    expect(editor.isDocumentDirty(id)).toBe(false);
    expect(filesBelow('/b/final_assets')).toEqual({ '1.png': 'one' });
    expect(bridge.disk.text('/a/plan.md')).toBe(original);
    const lastWrite = bridge.callsOf((call) => call.command === WRITE && call.path === '/b/final.md').at(-1);
    expect(new TextDecoder().decode(lastWrite?.body)).toBe(rewritten);
    expect(messages.error).not.toHaveBeenCalled();
  });
});
