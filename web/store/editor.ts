import { defineStore } from 'pinia';
import { computed, ref, toRaw } from 'vue';
import { extractOutline } from '../markdown/outline';
import { countCharacters, recountCharacters } from './characterCount';
import { createTabIdFactory, isUnsaved, UNTITLED_FILENAME, type DocumentTab } from './documentTab';
import { createHistory, recordHistory, stepHistory, type EditHistory } from './history';
import {
  addRecentFile,
  clearRecentFiles,
  loadRecentFiles,
  loadSession,
  loadSettings,
  removeRecentFile,
  saveSession,
  saveSetting,
} from './persistence';
import type { RecentFile } from './recentFile';
import { sessionOfTabs, type Session } from './session';
import {
  clamp,
  defaultSettings,
  FONT_SIZE_RANGE,
  READING_WIDTH_RANGE,
  SPLIT_RATIO_RANGE,
  type Layout,
  type Locale,
  type Settings,
  type Theme,
} from './settings';
import { welcomeDocument } from './welcomeDocument';

/** Background writes are not reported: a failure leaves memory as it is. */
function inBackground(work: Promise<unknown>): void {
  work.catch(() => undefined);
}

function messageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export const useEditorStore = defineStore('editor', () => {
  const createTabId = createTabIdFactory();

  function untitledTab(content: string): DocumentTab {
    return { id: createTabId(), filename: UNTITLED_FILENAME, filePath: null, content, lastDiskContent: '' };
  }

  const welcomeTab = untitledTab(welcomeDocument);
  const welcomeTabId = welcomeTab.id;

  const tabs = ref<DocumentTab[]>([welcomeTab]);
  const activeTabId = ref(welcomeTabId);
  const recentFiles = ref<RecentFile[]>([]);
  const settings = ref<Settings>({ ...defaultSettings });
  const ready = ref(false);
  const error = ref<string | null>(null);

  // Histories are a plain map; `historyVersion` is what tells the undo getters to look again.
  const histories = new Map<string, EditHistory>();
  const historyVersion = ref(0);

  function findTab(id: string): DocumentTab | undefined {
    return tabs.value.find((tab) => tab.id === id);
  }

  // Every action keeps `activeTabId` on an open tab; the fallback only makes the getters total.
  const activeTab = computed<DocumentTab>(() => findTab(activeTabId.value) ?? tabs.value[0]!);

  function historyFor(id: string = activeTabId.value): EditHistory {
    let tabHistory = histories.get(id);
    if (!tabHistory) {
      tabHistory = createHistory();
      histories.set(id, tabHistory);
    }
    return tabHistory;
  }

  const filename = computed({
    get: () => activeTab.value.filename,
    set: (newName: string) => {
      activeTab.value.filename = newName;
    },
  });
  const filePath = computed(() => activeTab.value.filePath);
  const content = computed(() => activeTab.value.content);
  const dirty = computed(() => isUnsaved(activeTab.value));
  // Per tab, the text last counted and its count: the next count starts from it and looks only at
  // what changed, whichever road the change took (typing, the preview, replace all, undo, a reload).
  const counted = new WeakMap<DocumentTab, { text: string; count: number }>();
  const characterCount = computed(() => {
    const text = activeTab.value.content;
    const tab = toRaw(activeTab.value);
    const last = counted.get(tab);
    const count = last ? recountCharacters(last.count, last.text, text) : countCharacters(text);
    counted.set(tab, { text, count });
    return count;
  });
  const outline = computed(() => extractOutline(activeTab.value.content));

  const canUndo = computed(() => {
    void historyVersion.value;
    return historyFor(activeTabId.value).past.length > 0;
  });
  const canRedo = computed(() => {
    void historyVersion.value;
    return historyFor(activeTabId.value).future.length > 0;
  });

  function undo(redo = false): void {
    const tab = activeTab.value;
    tab.content = stepHistory(historyFor(tab.id), tab.content, redo);
    historyVersion.value++;
  }

  function persistSession(): Promise<void> {
    return saveSession(sessionOfTabs(tabs.value, activeTab.value));
  }

  function refreshRecentFiles(): Promise<void> {
    return loadRecentFiles().then((list) => {
      recentFiles.value = list;
    });
  }

  function updateContent(newContent: string, coalesce = false): void {
    const tab = activeTab.value;
    recordHistory(historyFor(tab.id), tab.content, newContent, coalesce, Date.now());
    tab.content = newContent;
    historyVersion.value++;
  }

  function updateFilename(newName: string): void {
    activeTab.value.filename = newName;
  }

  async function loadDocument(path: string, name: string, text: string): Promise<void> {
    // The tab is added or activated before the first wait, so a second load of the same
    // path that starts meanwhile finds this tab instead of adding another.
    const open = tabs.value.find((tab) => tab.filePath === path);
    if (open) {
      activeTabId.value = open.id;
    } else {
      const tab: DocumentTab = { id: createTabId(), filename: name, filePath: path, content: text, lastDiskContent: text };
      tabs.value.push(tab);
      activeTabId.value = tab.id;
    }
    await addRecentFile(path, name);
    await refreshRecentFiles();
    inBackground(persistSession());
  }

  function newDocument(): void {
    const tab = untitledTab('');
    tabs.value.push(tab);
    activeTabId.value = tab.id;
    inBackground(persistSession());
  }

  // Without `savedContent` the saved text is the named tab's own text at the call; taking
  // the active tab's text instead would give another tab a wrong idea of its file.
  function markSaved(path: string, name: string, tabId: string = activeTabId.value, savedContent?: string): void {
    const tab = findTab(tabId);
    if (!tab) return;
    tab.filePath = path;
    tab.filename = name;
    tab.lastDiskContent = savedContent ?? tab.content;
    inBackground(addRecentFile(path, name).then(refreshRecentFiles));
    inBackground(persistSession());
  }

  function activateDocument(id: string): void {
    if (!findTab(id)) return;
    activeTabId.value = id;
    inBackground(persistSession());
  }

  function closeDocument(id: string): void {
    const position = tabs.value.findIndex((tab) => tab.id === id);
    if (position < 0) return;
    tabs.value.splice(position, 1);
    histories.delete(id);
    if (tabs.value.length === 0) tabs.value.push(untitledTab(''));
    if (activeTabId.value === id) {
      activeTabId.value = tabs.value[Math.min(position, tabs.value.length - 1)]!.id;
    }
    inBackground(persistSession());
  }

  function isDocumentDirty(id: string): boolean {
    const tab = findTab(id);
    return tab !== undefined && isUnsaved(tab);
  }

  function reloadDocument(id: string, diskText: string): void {
    const tab = findTab(id);
    if (!tab) return;
    recordHistory(historyFor(id), tab.content, diskText, false, Date.now());
    tab.content = diskText;
    historyVersion.value++;
    tab.lastDiskContent = diskText;
  }

  function markExternalDiskContent(id: string, diskText: string): void {
    const tab = findTab(id);
    if (tab) tab.lastDiskContent = diskText;
  }

  async function initialize(): Promise<Session | undefined> {
    error.value = null;
    try {
      const [stored, recent, session] = await Promise.all([loadSettings(), loadRecentFiles(), loadSession()]);
      // Every stored row replaces its default, whatever its value; unknown rows ride along.
      settings.value = { ...defaultSettings, ...stored } as Settings;
      recentFiles.value = recent;
      if (stored.welcomeShown === true) {
        emptyUntouchedWelcomeTab();
      } else {
        await saveSetting('welcomeShown', true);
      }
      ready.value = true;
      return session;
    } catch (failure) {
      error.value = messageOf(failure);
      return undefined;
    }
  }

  // Only while the welcome tab still shows the welcome text untouched: anything the user
  // wrote there (for example during a failed start that is retried) has no copy elsewhere.
  function emptyUntouchedWelcomeTab(): void {
    const tab = findTab(welcomeTabId);
    if (tab && tab.filePath === null && tab.content === welcomeDocument) tab.content = '';
  }

  function storeSetting<K extends keyof Settings>(key: K, value: Settings[K]): Promise<void> {
    settings.value[key] = value;
    return saveSetting(key, settings.value[key]);
  }

  const setLayout = (newValue: Layout) => storeSetting('layout', newValue);
  const setTheme = (newValue: Theme) => storeSetting('theme', newValue);
  const setLocale = (newValue: Locale) => storeSetting('locale', newValue);
  const setSplitRatio = (newValue: number) => storeSetting('splitRatio', clamp(newValue, SPLIT_RATIO_RANGE));
  const setSyncScroll = (newValue: boolean) => storeSetting('syncScroll', newValue);
  const setFontSize = (newValue: number) => storeSetting('fontSize', clamp(newValue, FONT_SIZE_RANGE));
  const setReadingWidth = (newValue: number) => storeSetting('readingWidth', clamp(newValue, READING_WIDTH_RANGE));
  const setFolderPath = (newValue: string) => storeSetting('folderPath', newValue);

  async function deleteRecent(path: string): Promise<void> {
    await removeRecentFile(path);
    await refreshRecentFiles();
  }

  async function clearRecent(): Promise<void> {
    await clearRecentFiles();
    recentFiles.value = [];
  }

  return {
    tabs,
    activeTabId,
    filename,
    filePath,
    content,
    recentFiles,
    settings,
    ready,
    error,
    canUndo,
    canRedo,
    undo,
    dirty,
    characterCount,
    outline,
    initialize,
    updateContent,
    updateFilename,
    loadDocument,
    newDocument,
    markSaved,
    activateDocument,
    closeDocument,
    isDocumentDirty,
    reloadDocument,
    markExternalDiskContent,
    persistSession,
    setLayout,
    setTheme,
    setLocale,
    setSplitRatio,
    setSyncScroll,
    setFontSize,
    setReadingWidth,
    setFolderPath,
    deleteRecent,
    clearRecent,
  };
});
