// Autosave, the save operations, closing tabs and the window close, against the fake bridge's disk
// with fake timers; held bridge calls put the writes in the order each race needs.
import { describe, expect, it, vi } from 'vitest';
import { on, settle } from '../tests/fakeBridge';
import { bridge, openWorkspace, type, useFakeWorkspace, wait } from '../tests/workspaceFixture';
import { UNDECODABLE_FILE_MESSAGE } from './fileErrors';
import { useExternalChanges } from './useExternalChanges';
import { useSaving, type CopyAssetsForSaveAs } from './useSaving';

const READ = 'plugin:fs|read_text_file';
const WRITE = 'plugin:fs|write_text_file';
const SAVE_DIALOG = 'plugin:dialog|save';
const DESTROY = 'plugin:window|destroy';

useFakeWorkspace({ fakeTimers: true });

function notOpen(path: string): string {
  return `failed to open file at path: ${path} with error: No such file or directory`;
}

/** A ready workspace with the welcome tab and the files given as open tabs, autosaving. */
function workspace(files: Record<string, string> = {}, copyAssetsForSaveAs?: CopyAssetsForSaveAs) {
  return openWorkspace(files, (messages) => {
    const conflicts = useExternalChanges();
    return { conflicts, saving: useSaving({ conflicts, messages, copyAssetsForSaveAs }) };
  });
}

describe('autosave', () => {
  it('writes nothing while changes come faster than 350 ms; then every unsaved file-backed tab at once', async () => {
    const { editor, saving, idOf } = await workspace({ '/d/a.md': 'A', '/d/b.md': 'B' });
    editor.activateDocument(idOf('/d/a.md'));
    await type(editor, 'A1');
    editor.activateDocument(idOf('/d/b.md'));
    for (const text of ['B1', 'B12', 'B123']) {
      await type(editor, text);
      await wait(349);
    }
    expect(bridge.callsOf(WRITE)).toHaveLength(0);
    await wait(1);
    expect(bridge.disk.text('/d/a.md')).toBe('A1');
    expect(bridge.disk.text('/d/b.md')).toBe('B123');
    // The untitled welcome tab is unsaved too, but only the user's save writes it.
    expect(bridge.callsOf(SAVE_DIALOG)).toHaveLength(0);
    expect([saving.saveStateOf(idOf('/d/a.md')), saving.saveStateOf(idOf('/d/b.md'))]).toEqual(['saved', 'saved']);
    expect(editor.isDocumentDirty(idOf('/d/a.md'))).toBe(false);
  });

  it('starts no timer while the store is not ready, nor for a change of a background tab', async () => {
    const { editor, idOf } = await workspace({ '/d/a.md': 'A', '/d/b.md': 'B' });
    editor.reloadDocument(idOf('/d/a.md'), 'reloaded');
    editor.markExternalDiskContent(idOf('/d/a.md'), 'A');
    await wait(1000);
    expect(bridge.callsOf(WRITE)).toHaveLength(0);

    editor.ready = false;
    await type(editor, 'B1');
    await wait(1000);
    expect(bridge.callsOf(WRITE)).toHaveLength(0);
  });

  it('a change during the write keeps "saving", and the newer text is written next', async () => {
    const { editor, saving, idOf } = await workspace({ '/d/a.md': 'A' });
    const id = idOf('/d/a.md');
    bridge.hold(WRITE);
    await type(editor, 'A1');
    await wait(350);
    const first = bridge.nextHeld(WRITE);
    expect(new TextDecoder().decode(first.call.body)).toBe('A1');
    expect(saving.saveStateOf(id)).toBe('saving');

    // The timer fires while the write still runs: it joins that autosave and writes nothing itself.
    await type(editor, 'A12');
    await wait(350);
    expect(bridge.held()).toHaveLength(1);
    first.release();
    await settle();
    expect(saving.saveStateOf(id)).toBe('saving');
    expect(bridge.disk.text('/d/a.md')).toBe('A1');
    await wait(350);
    bridge.nextHeld(WRITE).release();
    await settle();
    expect(bridge.disk.text('/d/a.md')).toBe('A12');
    expect(saving.saveStateOf(id)).toBe('saved');
    expect(editor.isDocumentDirty(id)).toBe(false);
  });

  it('joins a running autosave of a tab instead of starting a second one', async () => {
    const { editor, saving, idOf } = await workspace({ '/d/a.md': 'A' });
    bridge.hold(WRITE);
    await type(editor, 'A1');
    const first = saving.autosaveDocument(idOf('/d/a.md'));
    expect(saving.autosaveDocument(idOf('/d/a.md'))).toBe(first);
    await settle();
    expect(bridge.held()).toHaveLength(1);
    bridge.nextHeld().release();
    await expect(first).resolves.toEqual({ kind: 'written' });
    expect(saving.autosaveInFlight.size).toBe(0);
  });

  it('hands a file changed elsewhere to the conflict queue, shows nothing, and then leaves the tab alone', async () => {
    const { editor, saving, conflicts, messages, idOf } = await workspace({ '/d/a.md': 'A' });
    const id = idOf('/d/a.md');
    bridge.disk.writeText('/d/a.md', 'theirs');
    await type(editor, 'mine');
    await wait(350);
    expect(conflicts.pendingConflicts.value).toEqual([{ id, path: '/d/a.md', content: 'theirs' }]);
    expect(saving.saveStateOf(id)).toBe('idle');
    expect(bridge.disk.text('/d/a.md')).toBe('theirs');
    expect(messages.error).not.toHaveBeenCalled();
    expect(saving.saveFailureShown.value).toBe(false);

    bridge.calls.length = 0;
    await type(editor, 'mine2');
    await wait(350);
    await expect(saving.saveDocument()).resolves.toBe(false);
    expect(bridge.calls).toHaveLength(0);
    expect(messages.error).not.toHaveBeenCalled();

    // Save as still saves it under a new name.
    bridge.queueAnswer(SAVE_DIALOG, '/d/mine.md');
    await expect(saving.saveDocument(true)).resolves.toBe(true);
    expect(bridge.disk.text('/d/mine.md')).toBe('mine2');
    expect(bridge.disk.text('/d/a.md')).toBe('theirs');
  });

  it('a file changed while its autosave is on the way becomes the conflict, and the tab keeps its text unsaved', async () => {
    const { editor, saving, conflicts, idOf } = await workspace({ '/d/a.md': 'A' });
    const id = idOf('/d/a.md');
    bridge.hold(WRITE);
    await type(editor, 'mine');
    await wait(350);
    // The other program writes after the autosave started and before the shell compares.
    bridge.disk.writeText('/d/a.md', 'theirs');
    bridge.stopHolding();
    bridge.nextHeld(WRITE).release();
    await settle();
    expect(conflicts.pendingConflicts.value).toEqual([{ id, path: '/d/a.md', content: 'theirs' }]);
    expect(bridge.disk.text('/d/a.md')).toBe('theirs');
    expect(editor.tabs.find((tab) => tab.id === id)?.content).toBe('mine');
    expect(editor.isDocumentDirty(id)).toBe(true);
    expect(saving.saveStateOf(id)).toBe('idle');
  });

  it('never recreates a deleted file; the dialog names the path and Save as writes the text elsewhere', async () => {
    const { editor, saving, messages, idOf } = await workspace({ '/d/a.md': 'A' });
    const id = idOf('/d/a.md');
    bridge.disk.remove('/d/a.md');
    await type(editor, 'A1');
    await wait(350);
    expect(bridge.disk.isFile('/d/a.md')).toBe(false);
    expect(saving.saveStateOf(id)).toBe('error');
    expect(saving.saveFailureShown.value).toBe(true);
    expect(saving.saveFailureDetail.value).toBe(`/d/a.md\n${notOpen('/d/a.md')}`);
    expect(messages.error).toHaveBeenCalledExactlyOnceWith(`自动保存失败：${notOpen('/d/a.md')}`);

    // The same failure again: nothing new.
    saving.saveFailureShown.value = false;
    await type(editor, 'A12');
    await wait(350);
    expect(saving.saveFailureShown.value).toBe(false);
    expect(messages.error).toHaveBeenCalledOnce();

    bridge.queueAnswer(SAVE_DIALOG, '/d/rescued.md');
    await saving.saveFailedAs();
    expect(saving.saveFailureShown.value).toBe(false);
    expect(bridge.disk.text('/d/rescued.md')).toBe('A12');
    expect(bridge.disk.isFile('/d/a.md')).toBe(false);
    expect(editor.tabs.find((tab) => tab.id === id)).toMatchObject({ filePath: '/d/rescued.md', filename: 'rescued.md' });
    expect(editor.isDocumentDirty(id)).toBe(false);
  });

  it('one failure on two tabs opens one dialog; after "稍后处理", "重试" or a success the next one opens it again', async () => {
    const { editor, saving, messages, idOf } = await workspace({ '/d/a.md': 'A', '/d/b.md': 'B' });
    bridge.fail(WRITE, 'disk full');
    editor.activateDocument(idOf('/d/a.md'));
    await type(editor, 'A1');
    editor.activateDocument(idOf('/d/b.md'));
    await type(editor, 'B1');
    await wait(350);
    expect(messages.error).toHaveBeenCalledExactlyOnceWith('自动保存失败：disk full');
    expect(saving.saveFailureShown.value).toBe(true);

    saving.dismissSaveFailure();
    await type(editor, 'B12');
    await wait(350);
    expect(messages.error).toHaveBeenCalledTimes(2);

    // "重试" activates the failed tab and tries once more; the failure is new again.
    await saving.retryFailedSave();
    expect(messages.error).toHaveBeenCalledTimes(3);
    expect(saving.saveFailureShown.value).toBe(true);

    // A success clears the last failure too, so the next failure is reported again.
    bridge.clearFailures();
    await saving.retryFailedSave();
    expect(bridge.disk.text('/d/a.md')).toBe('A1');
    await wait(350);
    expect(bridge.disk.text('/d/b.md')).toBe('B12');
    bridge.fail(WRITE, 'disk full');
    await type(editor, 'A12');
    await wait(350);
    expect(messages.error).toHaveBeenCalledTimes(4);
  });

  it('"重试" activates the failed tab, and a tab switch closes the dialog', async () => {
    const { editor, saving, idOf } = await workspace({ '/d/a.md': 'A', '/d/b.md': 'B' });
    bridge.fail(on(WRITE, '/d/a.md'), 'disk full', { once: true });
    editor.activateDocument(idOf('/d/a.md'));
    await type(editor, 'A1');
    await wait(350);
    expect(saving.saveFailureShown.value).toBe(true);
    editor.activateDocument(idOf('/d/b.md'));
    await settle();
    expect(saving.saveFailureShown.value).toBe(false);

    await saving.retryFailedSave();
    expect(editor.activeTabId).toBe(idOf('/d/a.md'));
    expect(bridge.disk.text('/d/a.md')).toBe('A1');
    expect(saving.saveStateOf(idOf('/d/a.md'))).toBe('saved');
  });

  it('never writes back a file that is not valid UTF-8; tells once; Save reports; Save as works', async () => {
    const { editor, saving, messages } = await workspace();
    const original = new Uint8Array([0x63, 0x61, 0x66, 0xe9, 0x0a]);
    bridge.disk.writeBytes('/d/latin1.md', original);
    await editor.loadDocument('/d/latin1.md', 'latin1.md', 'caf\uFFFD\n');

    await type(editor, 'caf\uFFFD\nmore');
    await wait(350);
    expect([...bridge.disk.bytes('/d/latin1.md')!]).toEqual([...original]);
    expect(saving.saveFailureShown.value).toBe(true);
    expect(saving.saveFailureDetail.value).toBe(`/d/latin1.md\n${UNDECODABLE_FILE_MESSAGE}`);
    expect(messages.error).toHaveBeenCalledExactlyOnceWith(`自动保存失败：${UNDECODABLE_FILE_MESSAGE}`);

    // "稍后处理" forgets the last failure, yet this file's case is not brought up again at every pause.
    saving.dismissSaveFailure();
    await type(editor, 'caf\uFFFD\nmore and more');
    await wait(350);
    expect(saving.saveFailureShown.value).toBe(false);
    expect(messages.error).toHaveBeenCalledOnce();

    // An explicit Save is refused and says why.
    await expect(saving.saveDocument()).resolves.toBe(false);
    expect(messages.error).toHaveBeenLastCalledWith(`保存失败：${UNDECODABLE_FILE_MESSAGE}`);
    expect([...bridge.disk.bytes('/d/latin1.md')!]).toEqual([...original]);

    bridge.queueAnswer(SAVE_DIALOG, '/d/utf8.md');
    await expect(saving.saveDocument(true)).resolves.toBe(true);
    expect(bridge.disk.text('/d/utf8.md')).toBe('caf\uFFFD\nmore and more');
    expect([...bridge.disk.bytes('/d/latin1.md')!]).toEqual([...original]);
  });
});

describe('saveDocument', () => {
  it('plain Save of a clean file-backed tab writes nothing, shows nothing and answers true', async () => {
    const { saving, messages } = await workspace({ '/d/a.md': 'A' });
    await expect(saving.saveDocument()).resolves.toBe(true);
    expect(bridge.calls).toHaveLength(0);
    expect([messages.success, messages.error, messages.warning].every((fn) => fn.mock.calls.length === 0)).toBe(true);
  });

  it('plain Save of an unsaved file-backed tab writes at once through its autosave, without a success message', async () => {
    const { editor, saving, messages, idOf } = await workspace({ '/d/a.md': 'A' });
    await type(editor, 'A1');
    await expect(saving.saveDocument()).resolves.toBe(true);
    expect(bridge.disk.text('/d/a.md')).toBe('A1');
    expect(saving.saveStateOf(idOf('/d/a.md'))).toBe('saved');
    expect(messages.success).not.toHaveBeenCalled();
    // The pending timer was cancelled: nothing more is written.
    await wait(1000);
    expect(bridge.callsOf(WRITE)).toHaveLength(1);
  });

  it('an explicit Save that fails shows its message even when the autosave showed the same one', async () => {
    const { editor, saving, messages } = await workspace({ '/d/a.md': 'A' });
    bridge.fail(WRITE, 'disk full');
    await type(editor, 'A1');
    await wait(350);
    expect(messages.error).toHaveBeenCalledExactlyOnceWith('自动保存失败：disk full');
    await expect(saving.saveDocument()).resolves.toBe(false);
    expect(messages.error).toHaveBeenLastCalledWith('保存失败：disk full');
    expect(messages.error).toHaveBeenCalledTimes(2);
  });

  it('an explicit Save whose own autosave reports a new failure shows it once', async () => {
    const { editor, saving, messages } = await workspace({ '/d/a.md': 'A' });
    bridge.fail(WRITE, 'disk full');
    await type(editor, 'A1');
    await expect(saving.saveDocument()).resolves.toBe(false);
    expect(messages.error.mock.calls).toEqual([['自动保存失败：disk full']]);
  });

  it('waits for the running autosave of the tab before it looks at it', async () => {
    const { editor, saving, idOf } = await workspace({ '/d/a.md': 'A' });
    bridge.hold(WRITE);
    await type(editor, 'A1');
    await wait(350);
    let answered: boolean | undefined;
    void saving.saveDocument(true).then((result) => (answered = result));
    await settle();
    expect(bridge.callsOf(SAVE_DIALOG)).toHaveLength(0);
    bridge.queueAnswer(SAVE_DIALOG, '/d/copy.md');
    bridge.stopHolding();
    bridge.nextHeld(WRITE).release();
    await settle();
    expect(answered).toBe(true);
    expect(bridge.disk.text('/d/a.md')).toBe('A1');
    expect(bridge.disk.text('/d/copy.md')).toBe('A1');
    expect(editor.tabs.find((tab) => tab.id === idOf('/d/copy.md'))).toBeDefined();
  });

  it('saves an untitled tab under the chosen name, proposing its file name', async () => {
    const { editor, saving, messages } = await workspace();
    bridge.disk.addFolder('/d');
    bridge.queueAnswer(SAVE_DIALOG, '/d/welcome');
    const id = editor.activeTabId;
    await expect(saving.saveDocument()).resolves.toBe(true);
    expect(bridge.callsOf(SAVE_DIALOG)[0]!.args).toMatchObject({ options: { defaultPath: '未命名文档.md' } });
    expect(editor.tabs.find((tab) => tab.id === id)).toMatchObject({ filePath: '/d/welcome.md', filename: 'welcome.md' });
    expect(bridge.disk.text('/d/welcome.md')).toBe(editor.content);
    expect(saving.saveStateOf(id)).toBe('saved');
    expect(messages.success).toHaveBeenCalledExactlyOnceWith('文档已写入磁盘');
  });

  it('with notify false saves without the success message', async () => {
    const { saving, messages } = await workspace();
    bridge.disk.addFolder('/d');
    bridge.queueAnswer(SAVE_DIALOG, '/d/x.md');
    await expect(saving.saveDocument(false, false)).resolves.toBe(true);
    expect(messages.success).not.toHaveBeenCalled();
  });

  it('a blank file name is refused with a warning; a cancelled dialog answers false in silence', async () => {
    const { editor, saving, messages } = await workspace();
    editor.updateFilename('  ');
    await expect(saving.saveDocument(true)).resolves.toBe(false);
    expect(messages.warning).toHaveBeenCalledExactlyOnceWith('请先填写文件名');
    expect(bridge.calls).toHaveLength(0);

    editor.updateFilename('x.md');
    bridge.queueAnswer(SAVE_DIALOG, null);
    await expect(saving.saveDocument()).resolves.toBe(false);
    expect(messages.error).not.toHaveBeenCalled();
    expect(editor.filePath).toBeNull();
  });

  it.each([
    ['Plan.md', 'Plan-本地副本.md'],
    ['notes', 'notes-本地副本.md'],
    ['a.b.md', 'a.b-本地副本.md'],
  ])('the local copy of %s is proposed as %s', async (name, proposed) => {
    const { saving } = await workspace({ [`/d/${name}`]: 'text' });
    bridge.queueAnswer(SAVE_DIALOG, null);
    await expect(saving.saveDocument(true, true, true)).resolves.toBe(false);
    expect(bridge.callsOf(SAVE_DIALOG)[0]!.args).toMatchObject({ options: { defaultPath: proposed } });
  });

  it('the local copy refuses the document own file and keeps the tab as it was', async () => {
    const { editor, saving, messages, idOf } = await workspace({ '/d/Plan.md': 'P' });
    await type(editor, 'P1');
    bridge.queueAnswer(SAVE_DIALOG, '/d/Plan');
    await expect(saving.saveDocument(true, true, true)).resolves.toBe(false);
    expect(messages.error).toHaveBeenCalledExactlyOnceWith('保存失败：请选择其他文件名，原文件需要保留');
    expect(editor.tabs.find((tab) => tab.id === idOf('/d/Plan.md'))).toMatchObject({ content: 'P1', lastDiskContent: 'P' });
    expect(bridge.disk.text('/d/Plan.md')).toBe('P');
  });

  it('Save as with rewritten references: the file, the tab text and its disk text agree, and no autosave writes the old', async () => {
    const rewrite = vi.fn<CopyAssetsForSaveAs>(async (text) => text.replace('a_assets/', 'b_assets/'));
    const { editor, saving } = await workspace({ '/d/a.md': '![图片](<a_assets/1.png>)' }, rewrite);
    const id = editor.activeTabId;
    bridge.queueAnswer(SAVE_DIALOG, '/d/b.md');
    await expect(saving.saveDocument(true)).resolves.toBe(true);
    expect(rewrite).toHaveBeenCalledExactlyOnceWith('![图片](<a_assets/1.png>)', '/d/a.md', '/d/b.md');
    const tab = editor.tabs.find((candidate) => candidate.id === id)!;
    expect([bridge.disk.text('/d/b.md'), tab.content, tab.lastDiskContent]).toEqual(Array(3).fill('![图片](<b_assets/1.png>)'));
    await wait(1000);
    expect(bridge.disk.text('/d/b.md')).toBe('![图片](<b_assets/1.png>)');
    expect(bridge.disk.text('/d/a.md')).toBe('![图片](<a_assets/1.png>)');
    editor.undo();
    expect(tab.content).toBe('![图片](<a_assets/1.png>)');
  });

  it('an autosave still writing the old file when Save as moves the tab leaves the new file to its own autosave', async () => {
    const { editor, saving, idOf } = await workspace({ '/d/a.md': 'A' });
    const id = idOf('/d/a.md');
    await type(editor, 'A1');
    bridge.hold(SAVE_DIALOG);
    const done = saving.saveDocument(true);
    await settle();
    // Typing while the dialog is up starts the timer again, and its autosave writes the old file.
    bridge.hold(WRITE);
    await type(editor, 'A12');
    await wait(350);
    const stale = bridge.nextHeld(on(WRITE, '/d/a.md'));
    bridge.nextHeld(SAVE_DIALOG).answer('/d/b.md');
    await settle();
    bridge.stopHolding();
    bridge.nextHeld(on(WRITE, '/d/b.md')).release();
    await settle();
    stale.release();
    await expect(done).resolves.toBe(false);
    expect(bridge.disk.text('/d/b.md')).toBe('A1');
    expect(editor.isDocumentDirty(id)).toBe(true);
    // The move of the active tab to its new file starts the timer, and the newer text follows there.
    await wait(350);
    expect(bridge.disk.text('/d/b.md')).toBe('A12');
    expect(editor.isDocumentDirty(id)).toBe(false);
    expect(saving.saveStateOf(id)).toBe('saved');
  });

  it('text typed while the save ran is written by an autosave right after', async () => {
    const { editor, saving } = await workspace();
    bridge.disk.addFolder('/d');
    bridge.hold(WRITE);
    bridge.queueAnswer(SAVE_DIALOG, '/d/n.md');
    const done = saving.saveDocument();
    await settle();
    const first = editor.content;
    await type(editor, `${first}+`);
    bridge.stopHolding();
    bridge.nextHeld(WRITE).release();
    await expect(done).resolves.toBe(true);
    expect(bridge.disk.text('/d/n.md')).toBe(`${first}+`);
  });
});

describe('closing a tab', () => {
  it('closes a clean tab at once and asks for an unsaved one, activating it', async () => {
    const { editor, saving, idOf } = await workspace({ '/d/a.md': 'A', '/d/b.md': 'B' });
    saving.requestCloseTab(idOf('/d/b.md'));
    expect(editor.tabs.map((tab) => tab.filePath)).toEqual([null, '/d/a.md']);
    const welcome = editor.tabs[0]!.id;
    saving.requestCloseTab(welcome);
    expect(saving.unsavedChangesShown.value).toBe(true);
    expect(editor.activeTabId).toBe(welcome);
  });

  it('"取消" keeps the tab, "放弃保存" closes it with its text', async () => {
    const { editor, saving } = await workspace();
    const welcome = editor.activeTabId;
    saving.requestCloseTab(welcome);
    saving.cancelClose();
    expect(saving.unsavedChangesShown.value).toBe(false);
    saving.discardAndClose();
    expect(editor.tabs.map((tab) => tab.id)).toEqual([welcome]);

    saving.requestCloseTab(welcome);
    saving.discardAndClose();
    expect(editor.tabs.map((tab) => tab.id)).not.toContain(welcome);
    expect(editor.tabs).toHaveLength(1);
    expect(saving.unsavedChangesShown.value).toBe(false);
  });

  it('"保存" closes the tab once it is saved; a cancelled save dialog keeps both the tab and the dialog', async () => {
    const { editor, saving } = await workspace();
    bridge.disk.addFolder('/d');
    const welcome = editor.activeTabId;
    saving.requestCloseTab(welcome);
    bridge.queueAnswer(SAVE_DIALOG, null);
    await saving.saveAndClose();
    expect(saving.unsavedChangesShown.value).toBe(true);
    expect(editor.tabs.map((tab) => tab.id)).toEqual([welcome]);

    bridge.queueAnswer(SAVE_DIALOG, '/d/kept.md');
    const text = editor.content;
    await saving.saveAndClose();
    expect(saving.unsavedChangesShown.value).toBe(false);
    expect(editor.tabs.map((tab) => tab.id)).not.toContain(welcome);
    expect(bridge.disk.text('/d/kept.md')).toBe(text);
  });
});

describe('saveAllDirty and the window close', () => {
  it('the unsaved welcome tab asks for a name; cancelling keeps the window and the active tab', async () => {
    const { editor, saving, idOf } = await workspace({ '/d/a.md': 'A' });
    const active = idOf('/d/a.md');
    bridge.queueAnswer(SAVE_DIALOG, null);
    await saving.handleCloseRequest();
    expect(bridge.callsOf(SAVE_DIALOG)[0]!.args).toMatchObject({ options: { defaultPath: '未命名文档.md' } });
    expect(bridge.callsOf(DESTROY)).toHaveLength(0);
    expect(editor.activeTabId).toBe(active);
  });

  it('stores the session, saves every unsaved tab and destroys the window once; a second request meanwhile is dropped', async () => {
    const { editor, saving, idOf } = await workspace({ '/d/a.md': 'A' });
    bridge.disk.addFolder('/d');
    editor.activateDocument(idOf('/d/a.md'));
    await type(editor, 'A1');
    bridge.hold(SAVE_DIALOG);
    const first = saving.handleCloseRequest();
    await settle();
    expect(bridge.callsOf('plugin:sql|execute').some((call) => String(call.args.query).includes('settings'))).toBe(true);
    const second = saving.handleCloseRequest();
    await settle();
    expect(bridge.held(SAVE_DIALOG)).toHaveLength(1);
    bridge.nextHeld(SAVE_DIALOG).answer('/d/welcome.md');
    await Promise.all([first, second]);
    expect(bridge.disk.text('/d/a.md')).toBe('A1');
    expect(bridge.disk.isFile('/d/welcome.md')).toBe(true);
    expect(bridge.callsOf(DESTROY)).toEqual([expect.objectContaining({ args: { label: 'main' } })]);
    expect(bridge.callsOf(SAVE_DIALOG)).toHaveLength(1);
  });

  it('a waiting external change keeps the window open', async () => {
    const { editor, saving, conflicts, idOf } = await workspace({ '/d/a.md': 'A' });
    editor.closeDocument(editor.tabs[0]!.id);
    conflicts.queueExternalChange(idOf('/d/a.md'), '/d/a.md', 'theirs');
    await type(editor, 'mine');
    await saving.handleCloseRequest();
    expect(bridge.callsOf(DESTROY)).toHaveLength(0);
    expect(bridge.disk.text('/d/a.md')).toBe('A');
  });

  it('goes on when the session cannot be stored, and stays closable after a failed save', async () => {
    const { editor, saving } = await workspace();
    bridge.disk.addFolder('/d');
    bridge.fail('plugin:sql|execute', 'database is locked');
    bridge.queueAnswer(SAVE_DIALOG, null);
    await saving.handleCloseRequest();
    expect(bridge.callsOf(SAVE_DIALOG)).toHaveLength(1);
    expect(bridge.callsOf(DESTROY)).toHaveLength(0);

    bridge.queueAnswer(SAVE_DIALOG, '/d/w.md');
    await saving.handleCloseRequest();
    expect(bridge.callsOf(DESTROY)).toHaveLength(1);
    expect(editor.isDocumentDirty(editor.activeTabId)).toBe(false);
  });

  it('a failed destroy is reported and the window stays closable', async () => {
    const { editor, saving, messages } = await workspace();
    editor.closeDocument(editor.activeTabId);
    bridge.fail(DESTROY, 'no such window', { once: true });
    await saving.handleCloseRequest();
    expect(messages.error).toHaveBeenCalledExactlyOnceWith('无法关闭窗口：no such window');
    await saving.handleCloseRequest();
    expect(bridge.callsOf(DESTROY)).toHaveLength(2);
  });

  it('saveAllDirty stops at the first tab that is not saved and activates the first active tab again', async () => {
    const { editor, saving, idOf } = await workspace({ '/d/a.md': 'A', '/d/b.md': 'B', '/d/c.md': 'C' });
    bridge.fail(on(WRITE, '/d/b.md'), 'disk full');
    for (const path of ['/d/a.md', '/d/b.md', '/d/c.md']) {
      editor.activateDocument(idOf(path));
      await type(editor, `${path}!`);
    }
    editor.closeDocument(editor.tabs[0]!.id);
    editor.activateDocument(idOf('/d/c.md'));
    saving.cancelAutosaveTimer();
    await expect(saving.saveAllDirty()).resolves.toBe(false);
    expect(bridge.disk.text('/d/a.md')).toBe('/d/a.md!');
    expect(bridge.disk.text('/d/c.md')).toBe('C');
    expect(editor.activeTabId).toBe(idOf('/d/c.md'));
  });
});
