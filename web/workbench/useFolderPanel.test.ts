import { describe, expect, it } from 'vitest';
import { on, settle } from '../tests/fakeBridge';
import { bridge, composeInScope, freshStore, useFakeWorkspace } from '../tests/workspaceFixture';
import { useFolderPanel } from './useFolderPanel';

useFakeWorkspace();

const OPEN_DIALOG = 'plugin:dialog|open';
const READ_DIR = 'plugin:fs|read_dir';
const denied = (path: string) => `failed to read directory at path: ${path} with error: Permission denied`;

async function folderPanel() {
  const editor = freshStore();
  await editor.initialize();
  let chooserClosed = 0;
  const panel = composeInScope(() => useFolderPanel({ closeOpenChooser: () => void chooserClosed++ }));
  return { editor, panel, chooserClosed: () => chooserClosed };
}

describe('the two panels', () => {
  it('show at most one at a time, the outline first; each button twice leaves none', async () => {
    const { panel } = await folderPanel();
    const shown = () => [panel.folderPanelShown.value, panel.outlinePanelShown.value];
    expect(shown()).toEqual([false, true]);
    panel.toggleFolderPanel();
    expect(shown()).toEqual([true, false]);
    panel.toggleFolderPanel();
    expect(shown()).toEqual([false, false]);
    panel.toggleOutlinePanel();
    expect(shown()).toEqual([false, true]);
    panel.toggleOutlinePanel();
    expect(shown()).toEqual([false, false]);
  });

  it('do not list the folder again when the folder panel is shown from the rail', async () => {
    const { panel } = await folderPanel();
    panel.toggleFolderPanel();
    expect(bridge.callsOf(READ_DIR)).toEqual([]);
  });
});

describe('chooseFolder', () => {
  it('stores, shows and lists the chosen folder in place of the outline', async () => {
    bridge.disk.writeText('/notes/a.md', '');
    bridge.disk.writeText('/notes/sub/b.txt', '');
    const { editor, panel, chooserClosed } = await folderPanel();
    bridge.queueAnswer(OPEN_DIALOG, '/notes');
    await panel.chooseFolder();
    expect(chooserClosed()).toBe(1);
    expect(editor.settings.folderPath).toBe('/notes');
    expect(bridge.database.settings.get('folderPath')).toBe('"/notes"');
    expect([panel.folderPanelShown.value, panel.outlinePanelShown.value]).toEqual([true, false]);
    expect(panel.folderFiles.value).toEqual(['/notes/a.md', '/notes/sub/b.txt']);
    expect(panel.folderLoading.value).toBe(false);
  });

  it('changes nothing when the dialog is cancelled', async () => {
    const { panel } = await folderPanel();
    bridge.queueAnswer(OPEN_DIALOG, null);
    await panel.chooseFolder();
    expect(panel.folderPanelPath.value).toBe('');
    expect([panel.folderPanelShown.value, panel.outlinePanelShown.value]).toEqual([false, true]);
  });

  it('shows and lists nothing when the folder cannot be stored', async () => {
    const { panel } = await folderPanel();
    bridge.fail((call) => call.command === 'plugin:sql|execute', 'database is locked');
    bridge.queueAnswer(OPEN_DIALOG, '/notes');
    await expect(panel.chooseFolder()).rejects.toThrow('database is locked');
    expect(panel.folderPanelShown.value).toBe(false);
    expect(bridge.callsOf(READ_DIR)).toEqual([]);
  });
});

describe('refreshFolder', () => {
  it('keeps the newest of two overlapping listings, whichever ends last, and loads until it ends', async () => {
    for (const order of [['old', 'new'], ['new', 'old']] as const) {
      bridge.disk.writeText('/old/o.md', '');
      bridge.disk.writeText('/new/n.md', '');
      const { panel } = await folderPanel();
      bridge.hold(READ_DIR);
      panel.showFolderPanel('/old');
      bridge.stopHolding();
      await settle();
      bridge.queueAnswer(OPEN_DIALOG, '/new');
      bridge.hold(READ_DIR);
      const chosen = panel.chooseFolder();
      await settle();
      const listings = { old: bridge.nextHeld(on(READ_DIR, '/old')), new: bridge.nextHeld(on(READ_DIR, '/new')) };
      listings[order[0]].release();
      await settle();
      expect(panel.folderLoading.value, order.join(' then ')).toBe(order[0] === 'old');
      listings[order[1]].release();
      await chosen;
      await settle();
      expect(panel.folderFiles.value, order.join(' then ')).toEqual(['/new/n.md']);
      expect(panel.folderLoading.value).toBe(false);
      bridge.stopHolding();
    }
  });

  it('lists the rest and names the unreadable subfolders', async () => {
    bridge.disk.writeText('/notes/a.md', '');
    bridge.disk.writeText('/notes/lost+found/b.md', '');
    bridge.fail(on(READ_DIR, '/notes/lost+found'), denied('/notes/lost+found'));
    const { panel } = await folderPanel();
    panel.showFolderPanel('/notes');
    await settle();
    expect(panel.folderFiles.value).toEqual(['/notes/a.md']);
    expect(panel.unreadableFolders.value).toEqual(['/notes/lost+found']);
    expect(panel.folderError.value).toBe('');
  });

  it('shows why the folder itself cannot be read, keeps the old files, and lists again on retry', async () => {
    bridge.disk.writeText('/notes/a.md', '');
    const { panel } = await folderPanel();
    panel.showFolderPanel('/notes');
    await settle();
    bridge.fail(on(READ_DIR, '/notes'), denied('/notes'), { once: true });
    await panel.refreshFolder();
    expect(panel.folderError.value).toBe(`无法读取文件夹：${denied('/notes')}`);
    expect(panel.folderFiles.value).toEqual(['/notes/a.md']);
    bridge.disk.writeText('/notes/b.md', '');
    await panel.refreshFolder();
    expect(panel.folderError.value).toBe('');
    expect(panel.folderFiles.value).toEqual(['/notes/a.md', '/notes/b.md']);
  });

  it('does nothing without a folder', async () => {
    const { panel } = await folderPanel();
    await panel.refreshFolder();
    expect(bridge.callsOf(READ_DIR)).toEqual([]);
    expect(panel.folderLoading.value).toBe(false);
  });
});

describe('the start-up step', () => {
  it('takes the stored folder and, with the shell, shows and lists it', async () => {
    bridge.disk.writeText('/notes/a.md', '');
    const { panel } = await folderPanel();
    panel.showFolderPanel('/notes');
    expect([panel.folderPanelShown.value, panel.outlinePanelShown.value]).toEqual([true, false]);
    expect(panel.folderLoading.value).toBe(true);
    await settle();
    expect(panel.folderFiles.value).toEqual(['/notes/a.md']);
  });

  it('keeps the outline without a stored folder, and without the shell', async () => {
    const { panel } = await folderPanel();
    panel.showFolderPanel('');
    expect([panel.folderPanelShown.value, panel.outlinePanelShown.value]).toEqual([false, true]);
    bridge.dispose();
    panel.showFolderPanel('/notes');
    expect(panel.folderPanelPath.value).toBe('/notes');
    expect([panel.folderPanelShown.value, panel.outlinePanelShown.value]).toEqual([false, true]);
    expect(bridge.callsOf(READ_DIR)).toEqual([]);
  });
});
