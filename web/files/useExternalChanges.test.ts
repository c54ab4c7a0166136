// The external-change poller, its queue and the dialog's three choices, against the fake bridge's
// disk with fake timers; held reads put the poller's read where each race needs it.
import { createHash } from 'node:crypto';
import { describe, expect, it, vi } from 'vitest';
import { on, settle, type FakeBridge } from '../tests/fakeBridge';
import { bridge, openWorkspace, stopFlows, type, useFakeWorkspace, wait } from '../tests/workspaceFixture';
import { readText } from './fileService';
import { FULL_READ_EVERY_PASSES, POLL_INTERVAL_MS, useExternalChangeHandling, useExternalChanges } from './useExternalChanges';
import { useSaving } from './useSaving';

const READ = 'plugin:fs|read_text_file';
const WRITE = 'plugin:fs|write_text_file';
const SAVE_DIALOG = 'plugin:dialog|save';
const STAMP = 'plugin:fs|file_stamp';

useFakeWorkspace({ fakeTimers: true });

/** A ready workspace with the welcome tab and the files given as open tabs, saving and handling external changes. */
async function workspace(files: Record<string, string>) {
  const opened = await openWorkspace(files, (messages) => {
    const conflicts = useExternalChanges();
    const saving = useSaving({ conflicts, messages });
    return { conflicts, saving, handling: useExternalChangeHandling({ conflicts, saving, messages }) };
  });
  const pending = () => opened.conflicts.pendingConflicts.value.map(({ path, content }) => [path, content]);
  return { ...opened, pending };
}

type Workspace = Awaited<ReturnType<typeof workspace>>;

const bytesOf = (text: string) => new TextEncoder().encode(text).buffer;

describe('the poller', () => {
  it('reloads a clean tab every 2200 ms; undo brings the old text back, and the autosave then writes it over the file', async () => {
    const { editor, handling, messages, tabOf } = await workspace({ '/d/a.md': 'A' });
    handling.startPolling();
    bridge.disk.writeText('/d/a.md', 'theirs');
    await wait(POLL_INTERVAL_MS - 1);
    expect(tabOf('/d/a.md').content).toBe('A');
    await wait(1);
    expect(tabOf('/d/a.md')).toMatchObject({ content: 'theirs', lastDiskContent: 'theirs' });
    expect(messages.info).toHaveBeenCalledExactlyOnceWith('已重新加载外部修改：a.md');

    editor.undo();
    await settle();
    expect(editor.dirty).toBe(true);
    await wait(350);
    // The check passes: the tab knows the file's new text.
    expect(bridge.disk.text('/d/a.md')).toBe('A');
    expect(editor.dirty).toBe(false);
  });

  it('queues an unsaved tab, keeps its conflict up to date with the file, and suspends its autosave meanwhile', async () => {
    const { editor, handling, pending, tabOf } = await workspace({ '/d/a.md': 'A' });
    await type(editor, 'mine');
    bridge.disk.writeText('/d/a.md', 'theirs');
    await handling.pollExternalChanges();
    expect(pending()).toEqual([['/d/a.md', 'theirs']]);
    expect(handling.currentConflict.value?.path).toBe('/d/a.md');
    expect(handling.currentText.value).toBe('mine');

    bridge.disk.writeText('/d/a.md', 'theirs again');
    await handling.pollExternalChanges();
    expect(pending()).toEqual([['/d/a.md', 'theirs again']]);
    await wait(1000);
    expect(bridge.callsOf(WRITE)).toHaveLength(0);
    expect(tabOf('/d/a.md')).toMatchObject({ content: 'mine', lastDiskContent: 'A' });
  });

  it.each([
    ['a file changed and changed back to the known text', (bridge: FakeBridge) => bridge.disk.writeText('/d/a.md', 'A')],
    ['a deleted file', (bridge: FakeBridge) => bridge.disk.remove('/d/a.md')],
  ])('%s raises nothing, and the pass goes on to the next tab', async (_case, change) => {
    const { editor, handling, messages, pending, tabOf, idOf } = await workspace({ '/d/a.md': 'A', '/d/b.md': 'B' });
    editor.activateDocument(idOf('/d/a.md'));
    await type(editor, 'A edited');
    bridge.disk.writeText('/d/a.md', 'changed');
    change(bridge);
    bridge.disk.writeText('/d/b.md', 'B changed');
    await handling.pollExternalChanges();
    expect(pending()).toEqual([]);
    expect(tabOf('/d/a.md').content).toBe('A edited');
    expect(messages.error).not.toHaveBeenCalled();
    expect(messages.info).toHaveBeenCalledExactlyOnceWith('已重新加载外部修改：b.md');
  });

  it('raises a conflict even when the file now holds exactly the unsaved text', async () => {
    const { editor, handling, pending } = await workspace({ '/d/a.md': 'A' });
    await type(editor, 'same');
    bridge.disk.writeText('/d/a.md', 'same');
    await handling.pollExternalChanges();
    expect(pending()).toEqual([['/d/a.md', 'same']]);
  });

  it('does not read a tab whose autosave is writing, and starts no pass while one runs', async () => {
    const { editor, handling } = await workspace({ '/d/a.md': 'A', '/d/b.md': 'B' });
    bridge.hold(on(WRITE, '/d/b.md'));
    await type(editor, 'B1');
    await wait(350);
    bridge.calls.length = 0;
    bridge.hold(on(READ, '/d/a.md'));
    const pass = handling.pollExternalChanges();
    await handling.pollExternalChanges();
    await settle();
    bridge.nextHeld(on(READ, '/d/a.md')).release();
    await pass;
    expect(bridge.callsOf(READ).map((call) => call.path)).toEqual(['/d/a.md']);
    // The file service's write queue outlives the test: the held write must end.
    bridge.nextHeld(on(WRITE, '/d/b.md')).release();
    await settle();
  });

  it('stops with the workspace, and idles without the bridge or before the store is ready', async () => {
    const { editor, handling } = await workspace({ '/d/a.md': 'A' });
    handling.startPolling();
    editor.ready = false;
    await wait(POLL_INTERVAL_MS);
    expect(bridge.callsOf(READ)).toHaveLength(0);
    editor.ready = true;
    await wait(POLL_INTERVAL_MS);
    expect(bridge.callsOf(READ)).toHaveLength(1);
    stopFlows();
    await wait(POLL_INTERVAL_MS * 3);
    expect(bridge.callsOf(READ)).toHaveLength(1);
    bridge.dispose();
    await handling.pollExternalChanges();
    expect(bridge.callsOf(READ)).toHaveLength(1);
  });

  // The poller decides with the path and disk text it noted before its read. A save of the tab that
  // finishes while the read runs makes the read older than the tab's own knowledge: deciding on it
  // would reload the older text into the tab, or the old file's text into a tab saved elsewhere.
  it.each([
    ['an autosave', 'A', async () => wait(350)],
    ['Save', 'A', async ({ saving }: Workspace) => void (await saving.saveDocument())],
    [
      'Save as, after another program changed the old file,',
      'theirs',
      async ({ saving }: Workspace) => {
        bridge.queueAnswer(SAVE_DIALOG, '/d/elsewhere.md');
        await saving.saveDocument(true);
      },
    ],
  ])('%s that finishes during the read leaves the tab alone for that round', async (_case, oldFileText, save) => {
    const context = await workspace({ '/d/a.md': 'A' });
    const { editor, handling, messages, pending } = context;
    const id = editor.activeTabId;
    const tab = () => editor.tabs.find((candidate) => candidate.id === id)!;
    await type(editor, 'A1');
    bridge.disk.writeText('/d/a.md', oldFileText);
    bridge.hold(on(READ, '/d/a.md'));
    const pass = handling.pollExternalChanges();
    await settle();
    const read = bridge.nextHeld(on(READ, '/d/a.md'));
    bridge.stopHolding();
    await save(context);
    expect(editor.isDocumentDirty(id)).toBe(false);
    // The read was made before the save wrote: it sees what the file held then.
    read.answer(bytesOf(oldFileText));
    await pass;
    expect(tab().content).toBe('A1');
    expect(editor.isDocumentDirty(id)).toBe(false);
    expect(pending()).toEqual([]);
    expect(messages.info).not.toHaveBeenCalled();

    // The next round looks again.
    bridge.disk.writeText(tab().filePath!, 'later');
    await handling.pollExternalChanges();
    expect(tab().content).toBe('later');
  });
});

describe('the poller looks at the stamp first', () => {
  /** A workspace whose file a first pass has read, so that its stamp is known. */
  async function polledOnce(files: Record<string, string>) {
    const context = await workspace(files);
    await context.handling.pollExternalChanges();
    bridge.calls.length = 0;
    return context;
  }

  const readsOf = (path: string) => bridge.callsOf(on(READ, path)).length;

  it('reads nothing while the stamps are as recorded, after a read and after a write of the file', async () => {
    const { editor, handling, messages } = await polledOnce({ '/d/a.md': 'A', '/d/b.md': 'B' });
    await handling.pollExternalChanges();
    expect(bridge.callsOf(STAMP).map((call) => call.path)).toEqual(['/d/a.md', '/d/b.md']);
    expect(bridge.callsOf(READ)).toHaveLength(0);

    await type(editor, 'B1');
    await wait(350);
    expect(bridge.disk.text('/d/b.md')).toBe('B1');
    bridge.calls.length = 0;
    await handling.pollExternalChanges();
    expect(bridge.callsOf(READ)).toHaveLength(0);
    expect(messages.info).not.toHaveBeenCalled();
  });

  it.each([
    ['rewritten in place with as many bytes', (path: string) => bridge.disk.writeText(path, 'Z')],
    ['replaced by another file', (path: string) => bridge.disk.replaceBytes(path, new TextEncoder().encode('Z'))],
  ])('a file %s is read: a clean tab reloads, an unsaved one gets its conflict', async (_case, change) => {
    const { editor, handling, messages, pending, tabOf, idOf } = await polledOnce({ '/d/a.md': 'A', '/d/b.md': 'B' });
    editor.activateDocument(idOf('/d/b.md'));
    await type(editor, 'B mine');
    change('/d/a.md');
    change('/d/b.md');
    await handling.pollExternalChanges();
    expect(bridge.callsOf(READ).map((call) => call.path)).toEqual(['/d/a.md', '/d/b.md']);
    expect(tabOf('/d/a.md')).toMatchObject({ content: 'Z', lastDiskContent: 'Z' });
    expect(messages.info).toHaveBeenCalledExactlyOnceWith('已重新加载外部修改：a.md');
    expect(pending()).toEqual([['/d/b.md', 'Z']]);
    expect(tabOf('/d/b.md')).toMatchObject({ content: 'B mine', lastDiskContent: 'B' });
  });

  it(`reads every file at every ${FULL_READ_EVERY_PASSES}th pass, where a change left the stamp as it was`, async () => {
    // The fixture's first pass was pass 1.
    const { handling, tabOf } = await polledOnce({ '/d/a.md': 'A' });
    bridge.disk.rewriteKeepingStamp('/d/a.md', 'Z');
    for (let pass = 2; pass < FULL_READ_EVERY_PASSES; pass++) await handling.pollExternalChanges();
    expect(readsOf('/d/a.md')).toBe(0);
    expect(tabOf('/d/a.md').content).toBe('A');
    await handling.pollExternalChanges();
    expect(readsOf('/d/a.md')).toBe(1);
    expect(tabOf('/d/a.md').content).toBe('Z');
    await handling.pollExternalChanges();
    expect(readsOf('/d/a.md')).toBe(1);
  });

  it.each([
    ['whose stamp cannot be taken', () => bridge.fail(on(STAMP, '/d/a.md'), 'failed to get the status of file')],
    ['on a file system with whole-second times', () => void (bridge.disk.wholeSecondTimes = true)],
  ])('reads a file %s at every pass', async (_case, arrange) => {
    arrange();
    const { handling, tabOf } = await polledOnce({ '/d/a.md': 'A' });
    await handling.pollExternalChanges();
    expect(readsOf('/d/a.md')).toBe(1);
    // Within the same second, as many bytes, in place: nothing in the stamp moves.
    const stamp = bridge.disk.stamp('/d/a.md');
    bridge.disk.writeText('/d/a.md', 'Z');
    if (bridge.disk.wholeSecondTimes) expect(bridge.disk.stamp('/d/a.md')).toEqual(stamp);
    await handling.pollExternalChanges();
    expect(tabOf('/d/a.md').content).toBe('Z');
  });

  it('reads a file whose recorded text is not the one the tab knows, though its stamp is the recorded one', async () => {
    const { handling, tabOf } = await polledOnce({ '/d/a.md': 'A' });
    bridge.disk.writeText('/d/a.md', 'Z');
    // Another reader (opening the path again, which keeps the open tab as it is) records the new text.
    await expect(readText('/d/a.md')).resolves.toBe('Z');
    bridge.calls.length = 0;
    await handling.pollExternalChanges();
    expect(readsOf('/d/a.md')).toBe(1);
    expect(tabOf('/d/a.md')).toMatchObject({ content: 'Z', lastDiskContent: 'Z' });
  });
});

describe('the digest of the known disk text', () => {
  const sha256 = (text: string) => createHash('sha256').update(text).digest('hex');
  /** What each checked write told the shell the file must hold. */
  const expectedDigests = () => bridge.callsOf(WRITE).map((call) => call.headers['expected-sha256']);

  it('is the digest of what the tab knows at every write, after saves, reloads and conflicts', async () => {
    const { editor, handling, pending, tabOf } = await workspace({ '/d/a.md': 'A' });
    const knownText: string[] = [];
    const autosave = async (text: string) => {
      await type(editor, text);
      knownText.push(tabOf('/d/a.md').lastDiskContent);
      await wait(350);
    };
    await autosave('A1');
    await autosave('A2');
    bridge.disk.writeText('/d/a.md', 'reloaded');
    await handling.pollExternalChanges();
    await autosave('R1');
    await type(editor, 'R2');
    bridge.disk.writeText('/d/a.md', 'theirs');
    await handling.pollExternalChanges();
    handling.keepCurrentContent();
    knownText.push(tabOf('/d/a.md').lastDiskContent);
    await wait(350);
    // Refused: the file changed again before the write; the dialog's choice then takes the new text.
    await type(editor, 'R3');
    bridge.disk.writeText('/d/a.md', 'theirs again');
    await wait(350);
    expect(pending()).toEqual([['/d/a.md', 'theirs again']]);
    handling.keepCurrentContent();
    knownText.push(tabOf('/d/a.md').lastDiskContent);
    await wait(350);

    expect(knownText).toEqual(['A', 'A1', 'reloaded', 'theirs', 'theirs again']);
    // The refused write expected 'R2', the text written just before it.
    expect(expectedDigests()).toEqual(['A', 'A1', 'reloaded', 'theirs', 'R2', 'theirs again'].map(sha256));
    expect(bridge.disk.text('/d/a.md')).toBe('R3');
  });

  it('is computed once for as long as the known text stays, however often the writes fail', async () => {
    const { editor, saving } = await workspace({ '/d/a.md': 'A' });
    const digest = vi.spyOn(crypto.subtle, 'digest');
    bridge.disk.lock('/d/a.md');
    await type(editor, 'A1');
    await wait(350);
    expect(saving.saveStateOf(editor.activeTabId)).toBe('error');
    await saving.autosaveDocument();
    await saving.autosaveDocument();
    expect(bridge.callsOf(WRITE)).toHaveLength(3);
    expect(expectedDigests()).toEqual(Array(3).fill(sha256('A')));
    expect(digest).toHaveBeenCalledOnce();
  });
});

describe('the external-change dialog', () => {
  /** Two unsaved tabs whose files another program changed, both queued; b.md is active. */
  async function twoConflicts() {
    const context = await workspace({ '/d/a.md': 'A', '/d/b.md': 'B' });
    const { editor, handling, idOf } = context;
    editor.activateDocument(idOf('/d/a.md'));
    await type(editor, 'A mine');
    editor.activateDocument(idOf('/d/b.md'));
    await type(editor, 'B mine');
    bridge.disk.writeText('/d/a.md', 'A theirs');
    bridge.disk.writeText('/d/b.md', 'B theirs');
    await handling.pollExternalChanges();
    handling.showComparison.value = true;
    return context;
  }

  it('"重新加载": the disk text replaces the edited one, undo brings it back; then the next conflict shows', async () => {
    const { editor, handling, pending, tabOf } = await twoConflicts();
    expect(pending()).toEqual([['/d/a.md', 'A theirs'], ['/d/b.md', 'B theirs']]);
    handling.reloadFromDisk();
    expect(tabOf('/d/a.md')).toMatchObject({ content: 'A theirs', lastDiskContent: 'A theirs' });
    expect(handling.showComparison.value).toBe(false);
    expect(handling.currentConflict.value?.path).toBe('/d/b.md');
    expect(handling.currentText.value).toBe('B mine');

    editor.activateDocument(tabOf('/d/a.md').id);
    editor.undo();
    expect(tabOf('/d/a.md').content).toBe('A mine');
  });

  it('"保留当前内容": the autosave writes the edited text over the file; a further change first brings a new conflict', async () => {
    const context = await twoConflicts();
    const { handling, pending, tabOf } = context;
    handling.keepCurrentContent();
    expect(tabOf('/d/a.md')).toMatchObject({ content: 'A mine', lastDiskContent: 'A theirs' });
    expect(handling.showComparison.value).toBe(false);
    await wait(350);
    expect(bridge.disk.text('/d/a.md')).toBe('A mine');
    expect(pending()).toEqual([['/d/b.md', 'B theirs']]);

    handling.keepCurrentContent();
    bridge.disk.writeText('/d/b.md', 'B theirs, later');
    await wait(350);
    expect(bridge.disk.text('/d/b.md')).toBe('B theirs, later');
    expect(pending()).toEqual([['/d/b.md', 'B theirs, later']]);
  });

  it('"两份都保留" saves a background tab to a local copy, which the tab then edits; the changed file stays', async () => {
    const { editor, handling, pending, idOf } = await twoConflicts();
    const id = idOf('/d/a.md');
    bridge.queueAnswer(SAVE_DIALOG, '/d/a-copy.md');
    await handling.keepBothVersions();
    expect(bridge.callsOf(SAVE_DIALOG)[0]!.args).toMatchObject({ options: { defaultPath: 'a-本地副本.md' } });
    expect(editor.activeTabId).toBe(id);
    expect(editor.tabs.find((tab) => tab.id === id)).toMatchObject({ filePath: '/d/a-copy.md', content: 'A mine' });
    expect(bridge.disk.text('/d/a-copy.md')).toBe('A mine');
    expect(bridge.disk.text('/d/a.md')).toBe('A theirs');
    expect(pending()).toEqual([['/d/b.md', 'B theirs']]);
    expect(handling.showComparison.value).toBe(false);

    await type(editor, 'A mine, more');
    await wait(350);
    expect(bridge.disk.text('/d/a-copy.md')).toBe('A mine, more');
  });

  it.each([
    ['cancelled', null, undefined],
    ['onto the document own file', '/d/a.md', '保存失败：请选择其他文件名，原文件需要保留'],
  ])('"两份都保留" %s keeps the conflict and the dialog as they were', async (_case, answer, message) => {
    const { handling, messages, pending, tabOf } = await twoConflicts();
    bridge.queueAnswer(SAVE_DIALOG, answer);
    await handling.keepBothVersions();
    expect(pending()).toEqual([['/d/a.md', 'A theirs'], ['/d/b.md', 'B theirs']]);
    expect(handling.showComparison.value).toBe(true);
    expect(tabOf('/d/a.md').content).toBe('A mine');
    expect(bridge.disk.text('/d/a.md')).toBe('A theirs');
    if (message) expect(messages.error).toHaveBeenCalledExactlyOnceWith(message);
    else expect(messages.error).not.toHaveBeenCalled();
  });

  it('"两份都保留" for a conflict whose tab is gone does nothing, and saves no other tab', async () => {
    const { editor, handling, pending, idOf } = await twoConflicts();
    editor.closeDocument(idOf('/d/a.md'));
    const active = editor.activeTabId;
    await handling.keepBothVersions();
    expect(bridge.callsOf(SAVE_DIALOG)).toHaveLength(0);
    expect(editor.activeTabId).toBe(active);
    expect(pending()).toEqual([['/d/a.md', 'A theirs'], ['/d/b.md', 'B theirs']]);
    expect(handling.currentText.value).toBe('');
  });

  it('Save as of a tab in conflict drops its conflict for the old file, and the new file is autosaved', async () => {
    const { editor, saving, pending, tabOf } = await twoConflicts();
    bridge.queueAnswer(SAVE_DIALOG, '/d/b2.md');
    await expect(saving.saveDocument(true)).resolves.toBe(true);
    expect(pending()).toEqual([['/d/a.md', 'A theirs']]);
    await type(editor, 'B mine, more');
    await wait(350);
    expect(bridge.disk.text('/d/b2.md')).toBe('B mine, more');
    expect(tabOf('/d/b2.md').lastDiskContent).toBe('B mine, more');
  });
});
