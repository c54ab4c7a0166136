// Image insertion into the active document, against the fake bridge's disk and the real saving flow;
// the editors are stand-ins that record what they were handed.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { settle } from '../tests/fakeBridge';
import { bridge, openWorkspace, useFakeWorkspace } from '../tests/workspaceFixture';
import { useExternalChanges } from './useExternalChanges';
import { useImageInsertion } from './useImageInsertion';
import { useSaving } from './useSaving';

const T = 1_700_000_000_123;
const OPEN_DIALOG = 'plugin:dialog|open';
const SAVE_DIALOG = 'plugin:dialog|save';
const COPY = 'plugin:fs|copy_file';

useFakeWorkspace();

beforeEach(() => {
  vi.spyOn(Date, 'now').mockReturnValue(T);
  bridge.disk.writeText('/pics/Sunset Beach.JPG', 'sunset');
});

afterEach(() => {
  vi.restoreAllMocks();
});

interface Shown {
  source?: boolean;
  preview?: boolean;
}

/** A ready workspace with trip.md and other.md open, trip.md active, and the editors that `shown` names. */
async function workspace(shown: Shown = { source: true }) {
  const sourceEditor = { insertText: vi.fn() };
  const livePreview = { insertImageMarkdown: vi.fn() };
  const opened = await openWorkspace({ '/docs/other.md': '# other', '/docs/trip.md': '# trip' }, (messages) => {
    const { saveDocument } = useSaving({ conflicts: useExternalChanges(), messages });
    return useImageInsertion({
      saveDocument: () => saveDocument(),
      messages,
      sourceEditor: () => (shown.source ? sourceEditor : null),
      livePreview: () => (shown.preview ? livePreview : null),
    });
  });
  return { ...opened, sourceEditor, livePreview };
}

const INSERTED = `![图片](<trip_assets/${T}-Sunset-Beach.JPG>)`;

describe('insertImage', () => {
  it('copies the chosen image beside the document and puts its Markdown at the source editor caret', async () => {
    const { sourceEditor, livePreview, insertImage, messages } = await workspace({ source: true, preview: true });
    bridge.queueAnswer(OPEN_DIALOG, '/pics/Sunset Beach.JPG');
    await insertImage();
    expect(bridge.callsOf(OPEN_DIALOG)[0]?.args).toEqual({
      options: { multiple: false, filters: [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'] }] },
    });
    expect(bridge.disk.text(`/docs/trip_assets/${T}-Sunset-Beach.JPG`)).toBe('sunset');
    expect(sourceEditor.insertText).toHaveBeenCalledExactlyOnceWith(INSERTED);
    expect(livePreview.insertImageMarkdown).not.toHaveBeenCalled();
    expect(messages.error).not.toHaveBeenCalled();
  });

  it.each([
    ['the preview layout', 'preview', { source: true, preview: true }, 'preview'],
    ['no source editor shown', 'split', { preview: true }, 'preview'],
    ['the split layout, both shown', 'split', { source: true, preview: true }, 'source'],
    ['the edit layout', 'edit', { source: true }, 'source'],
    ['the preview layout with no preview shown', 'preview', { source: true }, 'none'],
  ] as const)('with %s the Markdown goes to the %s', async (_, layout, shown, target) => {
    const { editor, sourceEditor, livePreview, insertImage } = await workspace(shown);
    editor.settings.layout = layout;
    bridge.queueAnswer(OPEN_DIALOG, '/pics/Sunset Beach.JPG');
    await insertImage();
    expect(sourceEditor.insertText.mock.calls).toEqual(target === 'source' ? [[INSERTED]] : []);
    expect(livePreview.insertImageMarkdown.mock.calls).toEqual(target === 'preview' ? [[INSERTED]] : []);
  });

  it('an untitled document is saved first, and the image goes into the folder beside the new file', async () => {
    const { editor, sourceEditor, insertImage, messages } = await workspace();
    editor.newDocument();
    bridge.queueAnswer(SAVE_DIALOG, '/docs/new');
    bridge.queueAnswer(OPEN_DIALOG, '/pics/Sunset Beach.JPG');
    await insertImage();
    expect(editor.filePath).toBe('/docs/new.md');
    expect(messages.success).toHaveBeenCalledExactlyOnceWith('文档已写入磁盘');
    expect(bridge.disk.text(`/docs/new_assets/${T}-Sunset-Beach.JPG`)).toBe('sunset');
    expect(sourceEditor.insertText).toHaveBeenCalledExactlyOnceWith(`![图片](<new_assets/${T}-Sunset-Beach.JPG>)`);
  });

  it('a cancelled save of an untitled document asks for no image and inserts nothing', async () => {
    const { editor, sourceEditor, insertImage, messages } = await workspace();
    editor.newDocument();
    bridge.queueAnswer(SAVE_DIALOG, null);
    await insertImage();
    expect(bridge.callsOf(OPEN_DIALOG)).toHaveLength(0);
    expect(sourceEditor.insertText).not.toHaveBeenCalled();
    expect(messages.error).not.toHaveBeenCalled();
  });

  it('a cancelled image dialog copies and inserts nothing, silently', async () => {
    const { sourceEditor, insertImage, messages } = await workspace();
    bridge.queueAnswer(OPEN_DIALOG, null);
    await insertImage();
    expect(bridge.disk.isFolder('/docs/trip_assets')).toBe(false);
    expect(sourceEditor.insertText).not.toHaveBeenCalled();
    expect(messages.error).not.toHaveBeenCalled();
  });

  it('a failed copy shows "图片插入失败：" with the bridge text and leaves the document as it was', async () => {
    const { editor, sourceEditor, insertImage, messages } = await workspace();
    bridge.fail(COPY, 'failed to copy file: disk full');
    bridge.queueAnswer(OPEN_DIALOG, '/pics/Sunset Beach.JPG');
    await insertImage();
    expect(messages.error).toHaveBeenCalledExactlyOnceWith('图片插入失败：failed to copy file: disk full');
    expect(sourceEditor.insertText).not.toHaveBeenCalled();
    expect(editor.content).toBe('# trip');
  });
});

describe('an image chosen while the user moved on goes to the tab that asked, or nowhere', () => {
  type Workspace = Awaited<ReturnType<typeof workspace>>;
  const moves: [string, (w: Workspace) => void][] = [
    ['switched to another tab', (w) => w.editor.activateDocument(w.idOf('/docs/other.md'))],
    ['closed the tab', (w) => w.editor.closeDocument(w.idOf('/docs/trip.md'))],
    ['saved the document elsewhere', (w) => w.editor.markSaved('/elsewhere/trip.md', 'trip.md', w.idOf('/docs/trip.md'))],
  ];

  it.each(moves.slice(0, 2))('%s while the image dialog was open: nothing is copied or inserted', async (_, move) => {
    const w = await workspace();
    bridge.hold(OPEN_DIALOG);
    const done = w.insertImage();
    await settle();
    move(w);
    bridge.nextHeld(OPEN_DIALOG).answer('/pics/Sunset Beach.JPG');
    await done;
    expect(bridge.callsOf(COPY)).toHaveLength(0);
    expect(w.sourceEditor.insertText).not.toHaveBeenCalled();
  });

  it('saved elsewhere while the image dialog was open: the image goes into the folder beside the new file', async () => {
    const w = await workspace();
    bridge.hold(OPEN_DIALOG);
    const done = w.insertImage();
    await settle();
    moves[2]![1](w);
    bridge.nextHeld(OPEN_DIALOG).answer('/pics/Sunset Beach.JPG');
    await done;
    expect(bridge.disk.text(`/elsewhere/trip_assets/${T}-Sunset-Beach.JPG`)).toBe('sunset');
    expect(w.sourceEditor.insertText).toHaveBeenCalledExactlyOnceWith(INSERTED);
  });

  it.each(moves)('%s while the image was copied: the copy stays, nothing is inserted', async (_, move) => {
    const w = await workspace();
    bridge.queueAnswer(OPEN_DIALOG, '/pics/Sunset Beach.JPG');
    bridge.hold(COPY);
    const done = w.insertImage();
    await vi.waitFor(() => bridge.nextHeld(COPY));
    move(w);
    bridge.nextHeld(COPY).release();
    await done;
    expect(bridge.disk.text(`/docs/trip_assets/${T}-Sunset-Beach.JPG`)).toBe('sunset');
    expect(w.sourceEditor.insertText).not.toHaveBeenCalled();
    expect(w.messages.error).not.toHaveBeenCalled();
  });

  it('switched away and back before choosing: the image goes to the tab that asked', async () => {
    const w = await workspace();
    bridge.hold(OPEN_DIALOG);
    const done = w.insertImage();
    await settle();
    w.editor.activateDocument(w.idOf('/docs/other.md'));
    w.editor.activateDocument(w.idOf('/docs/trip.md'));
    bridge.nextHeld(OPEN_DIALOG).answer('/pics/Sunset Beach.JPG');
    await done;
    expect(w.sourceEditor.insertText).toHaveBeenCalledExactlyOnceWith(INSERTED);
  });

  it('switched tabs while an untitled document was being saved: no image is asked for', async () => {
    const w = await workspace();
    w.editor.newDocument();
    bridge.hold(SAVE_DIALOG);
    const done = w.insertImage();
    await settle();
    w.editor.activateDocument(w.idOf('/docs/trip.md'));
    bridge.nextHeld(SAVE_DIALOG).answer('/docs/new.md');
    await done;
    expect(bridge.callsOf(OPEN_DIALOG)).toHaveLength(0);
    expect(w.sourceEditor.insertText).not.toHaveBeenCalled();
  });
});
