import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { countCharacters } from './characterCount';
import { useEditorStore } from './editor';
import { welcomeDocument } from './welcomeDocument';

const persistence = vi.hoisted(() => ({
  loadRecentFiles: vi.fn(),
  addRecentFile: vi.fn(),
  removeRecentFile: vi.fn(),
  clearRecentFiles: vi.fn(),
  loadSettings: vi.fn(),
  saveSetting: vi.fn(),
  loadSession: vi.fn(),
  saveSession: vi.fn(),
}));
vi.mock('./persistence', () => persistence);

/** A promise whose settling the test decides. */
function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function newStore() {
  setActivePinia(createPinia());
  return useEditorStore();
}

/** A store with file tabs a, b, c (texts "A", "B", "C") and the welcome tab closed. */
async function storeWithTabs(...names: string[]) {
  const store = newStore();
  const welcomeId = store.activeTabId;
  for (const name of names) await store.loadDocument(`/docs/${name}`, name, name.toUpperCase());
  store.closeDocument(welcomeId);
  const idOf = (name: string) => store.tabs.find((tab) => tab.filename === name)!.id;
  return { store, idOf };
}

beforeEach(() => {
  vi.useRealTimers();
  persistence.loadRecentFiles.mockReset().mockResolvedValue([]);
  persistence.addRecentFile.mockReset().mockResolvedValue(undefined);
  persistence.removeRecentFile.mockReset().mockResolvedValue(undefined);
  persistence.clearRecentFiles.mockReset().mockResolvedValue(undefined);
  persistence.loadSettings.mockReset().mockResolvedValue({});
  persistence.saveSetting.mockReset().mockResolvedValue(undefined);
  persistence.loadSession.mockReset().mockResolvedValue({ paths: [], activePath: null });
  persistence.saveSession.mockReset().mockResolvedValue(undefined);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('a new store', () => {
  it('has the welcome tab alone, unsaved, with its 304 counted characters', () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    const store = newStore();
    expect(store.tabs).toHaveLength(1);
    expect(store.activeTabId).toBe('tab-1700000000000-0');
    expect(store.filename).toBe('未命名文档.md');
    expect(store.filePath).toBeNull();
    expect(store.content).toBe(welcomeDocument);
    expect(welcomeDocument.length).toBe(369);
    expect(welcomeDocument.split('\n')).toHaveLength(30);
    expect(store.dirty).toBe(true);
    expect(store.characterCount).toBe(304);
    expect(store.canUndo).toBe(false);
  });
});

describe('tab rules', () => {
  it.each([
    { name: 'closing the active middle tab activates the next', tabs: ['a', 'b', 'c'], active: 'b', close: 'b', expected: 'c' },
    { name: 'closing the active last tab activates the new last', tabs: ['a', 'b', 'c'], active: 'c', close: 'c', expected: 'b' },
    { name: 'closing an inactive first tab keeps the active one', tabs: ['a', 'b', 'c'], active: 'b', close: 'a', expected: 'b' },
    { name: 'closing the active first tab activates the next', tabs: ['a', 'b', 'c'], active: 'a', close: 'a', expected: 'b' },
  ])('$name', async ({ tabs, active, close, expected }) => {
    const { store, idOf } = await storeWithTabs(...tabs);
    store.activateDocument(idOf(active));
    store.closeDocument(idOf(close));
    expect(store.tabs.map((tab) => tab.filename)).toEqual(tabs.filter((name) => name !== close));
    expect(store.activeTabId).toBe(idOf(expected));
    expect(store.content).toBe(expected.toUpperCase());
  });

  it('closing the only tab leaves a new clean untitled tab, active, with a new id', async () => {
    const { store, idOf } = await storeWithTabs('a');
    const closed = idOf('a');
    store.closeDocument(closed);
    expect(store.tabs).toHaveLength(1);
    const [tab] = store.tabs;
    expect(tab).toMatchObject({ filename: '未命名文档.md', filePath: null, content: '', lastDiskContent: '' });
    expect(tab!.id).not.toBe(closed);
    expect(store.activeTabId).toBe(tab!.id);
    expect(store.dirty).toBe(false);
  });

  it('closing an unknown id changes nothing and stores no session', async () => {
    const { store } = await storeWithTabs('a', 'b');
    persistence.saveSession.mockClear();
    store.closeDocument('tab-0-999');
    expect(store.tabs).toHaveLength(2);
    expect(persistence.saveSession).not.toHaveBeenCalled();
  });

  it('loading an already open path activates that tab and keeps its unsaved text', async () => {
    const { store, idOf } = await storeWithTabs('a', 'b');
    store.activateDocument(idOf('a'));
    store.updateContent('edited');
    store.activateDocument(idOf('b'));
    persistence.addRecentFile.mockClear();
    persistence.saveSession.mockClear();

    await store.loadDocument('/docs/a', 'renamed', 'disk now holds this');

    expect(store.tabs).toHaveLength(2);
    expect(store.activeTabId).toBe(idOf('a'));
    expect(store.content).toBe('edited');
    expect(store.filename).toBe('a');
    expect(store.dirty).toBe(true);
    expect(persistence.addRecentFile).toHaveBeenCalledWith('/docs/a', 'renamed');
    expect(persistence.saveSession).toHaveBeenCalledOnce();
  });

  it('a path spelled differently opens a second tab', async () => {
    const { store } = await storeWithTabs('a');
    await store.loadDocument('/docs/A', 'A', 'A');
    expect(store.tabs.map((tab) => tab.filePath)).toEqual(['/docs/a', '/docs/A']);
  });

  it('two concurrent loads of one path give one tab', async () => {
    const store = newStore();
    const recentWrite = deferred();
    persistence.addRecentFile.mockReturnValueOnce(recentWrite.promise);

    const first = store.loadDocument('/docs/a', 'a', 'A');
    const second = store.loadDocument('/docs/a', 'a', 'A again');
    recentWrite.resolve();
    await Promise.all([first, second]);

    expect(store.tabs.filter((tab) => tab.filePath === '/docs/a')).toHaveLength(1);
    expect(store.content).toBe('A');
  });

  it('a failed recent write rejects the load, keeps the tab active and stores no session', async () => {
    const store = newStore();
    persistence.addRecentFile.mockRejectedValueOnce('database is locked');
    await expect(store.loadDocument('/docs/a', 'a', 'A')).rejects.toBe('database is locked');
    expect(store.filePath).toBe('/docs/a');
    expect(persistence.saveSession).not.toHaveBeenCalled();
  });

  it('markSaved of a closed tab does nothing: no recent entry, no session', async () => {
    const { store, idOf } = await storeWithTabs('a', 'b');
    const closed = idOf('b');
    store.closeDocument(closed);
    persistence.addRecentFile.mockClear();
    persistence.saveSession.mockClear();

    store.markSaved('/docs/b2', 'b2', closed, 'B');

    expect(store.tabs.map((tab) => tab.filePath)).toEqual(['/docs/a']);
    expect(persistence.addRecentFile).not.toHaveBeenCalled();
    expect(persistence.saveSession).not.toHaveBeenCalled();
  });

  it('actions naming an unknown id change nothing', async () => {
    const { store, idOf } = await storeWithTabs('a');
    const before = JSON.stringify(store.tabs);
    store.activateDocument('nope');
    store.reloadDocument('nope', 'x');
    store.markExternalDiskContent('nope', 'x');
    store.markSaved('/x', 'x', 'nope', 'x');
    expect(JSON.stringify(store.tabs)).toBe(before);
    expect(store.activeTabId).toBe(idOf('a'));
    expect(store.isDocumentDirty('nope')).toBe(false);
  });

  it('no sequence of actions leaves zero tabs or an active id that names no tab', async () => {
    const store = newStore();
    // A fixed pseudo-random walk over the tab actions.
    let seed = 7;
    const next = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      return seed % n;
    };
    for (let i = 0; i < 400; i++) {
      const ids = store.tabs.map((tab) => tab.id);
      const someId = ids[next(ids.length)]!;
      switch (next(5)) {
        case 0:
          store.newDocument();
          break;
        case 1:
        case 2:
          store.closeDocument(someId);
          break;
        case 3:
          store.activateDocument(someId);
          break;
        case 4:
          await store.loadDocument(`/docs/${next(4)}`, 'f', 'text');
          break;
      }
      expect(store.tabs.length).toBeGreaterThan(0);
      expect(store.tabs.some((tab) => tab.id === store.activeTabId)).toBe(true);
    }
  });
});

describe('the unsaved rule', () => {
  it('compares the text with the disk text exactly', async () => {
    const { store, idOf } = await storeWithTabs('a');
    const id = idOf('a');
    expect(store.isDocumentDirty(id)).toBe(false);
    for (const changed of ['A ', 'A\r\n', 'a']) {
      store.updateContent(changed);
      expect(store.isDocumentDirty(id)).toBe(true);
    }
    store.updateContent('A');
    expect(store.dirty).toBe(false);
  });

  it('markSaved with an older text leaves the tab unsaved; with the present text it is clean', () => {
    const store = newStore();
    store.newDocument();
    store.updateContent('typed during the write');
    store.markSaved('/docs/n.md', 'n.md', store.activeTabId, 'written');
    expect(store.dirty).toBe(true);
    expect(store.filePath).toBe('/docs/n.md');
    store.markSaved('/docs/n.md', 'n.md');
    expect(store.dirty).toBe(false);
  });

  it('markSaved of another tab without a saved text takes that tab\'s own text', async () => {
    const { store, idOf } = await storeWithTabs('a', 'b');
    store.activateDocument(idOf('a'));
    store.updateContent('edited a');
    store.activateDocument(idOf('b'));
    store.markSaved('/docs/a', 'a', idOf('a'));
    expect(store.isDocumentDirty(idOf('a'))).toBe(false);
    expect(store.isDocumentDirty(idOf('b'))).toBe(false);
  });

  it('markExternalDiskContent makes the tab clean only with its present text', async () => {
    const { store, idOf } = await storeWithTabs('a');
    store.updateContent('kept');
    store.markExternalDiskContent(idOf('a'), 'other disk text');
    expect(store.dirty).toBe(true);
    store.markExternalDiskContent(idOf('a'), 'kept');
    expect(store.dirty).toBe(false);
  });

  it('a reload makes the tab clean, and its undo brings the edited text back unsaved', async () => {
    const { store, idOf } = await storeWithTabs('a');
    store.updateContent('mine', true);
    store.reloadDocument(idOf('a'), 'theirs');
    expect(store.content).toBe('theirs');
    expect(store.dirty).toBe(false);
    expect(store.canRedo).toBe(false);
    store.undo();
    expect(store.content).toBe('mine');
    expect(store.dirty).toBe(true);
    store.undo(true);
    expect(store.content).toBe('theirs');
  });

  it('updateFilename accepts an empty name, and the writable getter renames too', () => {
    const store = newStore();
    store.updateFilename('');
    expect(store.filename).toBe('');
    store.filename = 'imported.md';
    expect(store.tabs[0]!.filename).toBe('imported.md');
  });
});

describe('the character count', () => {
  it('follows every road of the active text and every tab switch', async () => {
    const { store, idOf } = await storeWithTabs('a', 'b');
    const roads: [string, () => void][] = [
      ['typing', () => store.updateContent(`${store.content}x 😀\r\n`, true)],
      ['a command', () => store.updateContent(`**${store.content}**`)],
      ['undo', () => store.undo()],
      ['redo', () => store.undo(true)],
      ['a reload', () => store.reloadDocument(store.activeTabId, 'disk\u3000text')],
      ['another tab', () => store.activateDocument(idOf('a'))],
      ['typing there', () => store.updateContent(`${store.content} and more`, true)],
      ['back', () => store.activateDocument(idOf('b'))],
      ['a new tab', () => store.newDocument()],
      ['closing it', () => store.closeDocument(store.activeTabId)],
    ];
    for (const [road, change] of roads) {
      change();
      expect(store.characterCount, road).toBe(countCharacters(store.content));
    }
  });
});

describe('undo in the store', () => {
  it('keeps one history per tab and the getters follow the active tab', async () => {
    const { store, idOf } = await storeWithTabs('a', 'b');
    store.activateDocument(idOf('a'));
    store.updateContent('a1');
    expect(store.canUndo).toBe(true);
    store.activateDocument(idOf('b'));
    expect(store.canUndo).toBe(false);
    store.activateDocument(idOf('a'));
    store.undo();
    expect(store.content).toBe('A');
    expect([store.canUndo, store.canRedo]).toEqual([false, true]);
  });

  it('merges typing within 600 ms through the clock', () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    const store = newStore();
    store.newDocument();
    store.updateContent('a', true);
    vi.advanceTimersByTime(600);
    store.updateContent('ab', true);
    vi.advanceTimersByTime(601);
    store.updateContent('abc', true);
    store.undo();
    expect(store.content).toBe('ab');
    store.undo();
    expect(store.content).toBe('');
  });
});

describe('background writes', () => {
  it('a failed recent write after markSaved is silent and keeps the recent list', async () => {
    const store = newStore();
    const listed = [{ path: '/docs/old', filename: 'old', openedAt: '2024-01-01 00:00:00' }];
    persistence.loadRecentFiles.mockResolvedValueOnce(listed);
    await store.loadDocument('/docs/old', 'old', 'x');
    persistence.addRecentFile.mockRejectedValueOnce(new Error('disk full'));
    persistence.saveSession.mockRejectedValueOnce(new Error('disk full'));

    store.markSaved('/docs/new', 'new');
    await vi.waitFor(() => expect(persistence.addRecentFile).toHaveBeenCalledWith('/docs/new', 'new'));

    expect(store.recentFiles).toEqual(listed);
    expect(persistence.loadRecentFiles).toHaveBeenCalledOnce();
  });

  it('the session holds the file-backed tabs in order and the active path', async () => {
    const store = newStore();
    await store.loadDocument('/a.md', 'a.md', '');
    await store.loadDocument('/b.md', 'b.md', '');
    store.newDocument();
    store.markSaved('/a.md', 'a.md');
    store.activateDocument(store.tabs[2]!.id);
    expect(persistence.saveSession).toHaveBeenLastCalledWith({ paths: ['/a.md', '/b.md', '/a.md'], activePath: '/b.md' });
  });
});

describe('initialize', () => {
  it('on a first run keeps the welcome text and records that it was shown', async () => {
    const store = newStore();
    const session = { paths: ['/a.md'], activePath: '/a.md' };
    persistence.loadSession.mockResolvedValueOnce(session);
    await expect(store.initialize()).resolves.toEqual(session);
    expect(store.content).toBe(welcomeDocument);
    expect(persistence.saveSetting).toHaveBeenCalledWith('welcomeShown', true);
    expect(store.settings.welcomeShown).toBe(false);
    expect(store.ready).toBe(true);
  });

  it('on a later run empties the welcome tab, overlays stored settings and loads the recent list', async () => {
    const store = newStore();
    const recent = [{ path: '/r.md', filename: 'r.md', openedAt: '2024-01-01 00:00:00' }];
    persistence.loadSettings.mockResolvedValueOnce({ welcomeShown: true, fontSize: 'huge', theme: 'dark' });
    persistence.loadRecentFiles.mockResolvedValueOnce(recent);
    await store.initialize();
    expect(store.content).toBe('');
    expect(store.dirty).toBe(false);
    expect(store.canUndo).toBe(false);
    expect(store.settings).toMatchObject({ theme: 'dark', fontSize: 'huge', layout: 'split', readingWidth: 860 });
    expect(store.recentFiles).toEqual(recent);
    expect(persistence.saveSetting).not.toHaveBeenCalled();
  });

  it('a failed start sets the error, and a retry spares tabs opened or edited meanwhile', async () => {
    const store = newStore();
    persistence.loadSettings.mockRejectedValueOnce(new Error('no such table: settings'));
    await expect(store.initialize()).resolves.toBeUndefined();
    expect(store.error).toBe('no such table: settings');
    expect(store.ready).toBe(false);

    const welcomeId = store.activeTabId;
    store.updateContent(`${welcomeDocument}\nnotes of mine`);
    await store.loadDocument('/docs/a', 'a', 'A');
    persistence.loadSettings.mockResolvedValueOnce({ welcomeShown: true });
    await store.initialize();

    expect(store.error).toBeNull();
    expect(store.ready).toBe(true);
    expect(store.tabs.find((tab) => tab.id === welcomeId)!.content).toBe(`${welcomeDocument}\nnotes of mine`);
    expect(store.content).toBe('A');
  });

  it('takes the text of a plain rejection as the error', async () => {
    const store = newStore();
    persistence.loadSession.mockRejectedValueOnce('migration 2 was modified');
    await store.initialize();
    expect(store.error).toBe('migration 2 was modified');
  });
});

describe('settings', () => {
  it.each([
    ['setSplitRatio', 'splitRatio', 25, 30],
    ['setSplitRatio', 'splitRatio', 47.5, 47.5],
    ['setSplitRatio', 'splitRatio', 90, 70],
    ['setFontSize', 'fontSize', 30, 24],
    ['setFontSize', 'fontSize', 11, 12],
    ['setReadingWidth', 'readingWidth', 100, 600],
    ['setReadingWidth', 'readingWidth', 1300, 1200],
    ['setLayout', 'layout', 'preview', 'preview'],
    ['setTheme', 'theme', 'dark', 'dark'],
    ['setLocale', 'locale', 'en-US', 'en-US'],
    ['setSyncScroll', 'syncScroll', false, false],
    ['setFolderPath', 'folderPath', '/notes', '/notes'],
  ] as const)('%s(%s) stores %s as %s', async (setter, key, given, stored) => {
    const store = newStore();
    await (store[setter] as (value: typeof given) => Promise<void>)(given);
    expect(store.settings[key]).toBe(stored);
    expect(persistence.saveSetting).toHaveBeenCalledWith(key, stored);
  });

  it('a failed write keeps the new value in memory and rejects', async () => {
    const store = newStore();
    persistence.saveSetting.mockRejectedValueOnce('readonly database');
    await expect(store.setTheme('light')).rejects.toBe('readonly database');
    expect(store.settings.theme).toBe('light');
  });

  it('deleteRecent reads the list again; clearRecent empties it without reading', async () => {
    const store = newStore();
    const rest = [{ path: '/b.md', filename: 'b.md', openedAt: '2024-01-01 00:00:00' }];
    persistence.loadRecentFiles.mockResolvedValueOnce(rest);
    await store.deleteRecent('/a.md');
    expect(persistence.removeRecentFile).toHaveBeenCalledWith('/a.md');
    expect(store.recentFiles).toEqual(rest);
    await store.clearRecent();
    expect(store.recentFiles).toEqual([]);
    expect(persistence.loadRecentFiles).toHaveBeenCalledOnce();
  });
});
