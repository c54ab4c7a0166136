import { ref } from 'vue';
import { destroyWindow, isDesktopShell } from '../bridge';
import { useEditorStore } from '../store/editor';
import { messageOf } from './fileErrors';
import { localCopyName } from './fileNames';
import { baseName, saveMarkdownAs, writeMarkdownFile } from './fileService';
import { useAutosave, type ConflictQueue, type Notifier } from './useAutosave';

export type { AutosaveOutcome, ConflictQueue, Notifier, SaveState } from './useAutosave';

/** Copies a document's image folder for its new path; answers the text with rewritten references. */
export type CopyAssetsForSaveAs = (text: string, oldPath: string, newPath: string) => Promise<string>;

export interface SavingDependencies {
  conflicts: ConflictQueue;
  messages: Notifier;
  /** Without it (no image folder support) the text is saved as it is. */
  copyAssetsForSaveAs?: CopyAssetsForSaveAs;
}

/**
 * Saving the workspace's tabs: autosave, Save, Save as and the keep-both local copy, closing a tab
 * through the unsaved-changes dialog, saving every unsaved tab and the window's close request.
 */
export function useSaving({ conflicts, messages, copyAssetsForSaveAs }: SavingDependencies) {
  const editor = useEditorStore();
  const autosave = useAutosave({ conflicts, messages });
  const { autosaveDocument, autosaveInFlight, lastAutosaveError, setSaveState, saveFailureShown, saveFailureTabId } =
    autosave;

  const unsavedChangesShown = ref(false);
  /** The tab whose closing waits for the unsaved-changes dialog. */
  let pendingClose: string | null = null;
  let closeInProgress = false;

  /**
   * Saves the active tab: a file-backed tab through its autosave, an untitled one (or any tab with
   * `forceDialog`) through the save dialog. Answers true when the tab ends saved and clean.
   */
  async function saveDocument(forceDialog = false, notify = true, localCopy = false): Promise<boolean> {
    if (editor.filename.trim() === '') {
      messages.warning('请先填写文件名');
      return false;
    }
    autosave.cancelAutosaveTimer();
    const id = editor.activeTabId;
    await autosaveInFlight.get(id);
    const tab = editor.tabs.find((candidate) => candidate.id === id);
    // Plain Save waits silently while an external change of the tab is undecided.
    if (!tab || (!forceDialog && conflicts.hasPendingConflict(id))) return false;
    const text = tab.content;

    if (!forceDialog && tab.filePath !== null) {
      const outcome = await autosaveDocument(id);
      // The user asked for this save: a failure that the autosave kept quiet (shown before) shows here.
      if (outcome.kind === 'failed' && !outcome.reported) messages.error(`保存失败：${outcome.message}`);
      return !editor.isDocumentDirty(id);
    }

    const oldPath = tab.filePath;
    try {
      const defaultName = localCopy ? localCopyName(tab.filename) : tab.filename;
      const target = await saveMarkdownAs(text, defaultName, localCopy && oldPath !== null ? oldPath : undefined);
      if (target === undefined) return false;
      const desktop = isDesktopShell();
      const saved = desktop && oldPath !== null && copyAssetsForSaveAs ? await copyAssetsForSaveAs(text, oldPath, target) : text;
      if (saved !== text) await writeMarkdownFile(target, saved);
      editor.markSaved(target, desktop ? await baseName(target) : target, id, saved);
      if (saved !== text) editor.reloadDocument(id, saved);
      setSaveState(id, 'saved');
      lastAutosaveError.value = '';
      if (notify) messages.success('文档已写入磁盘');
      if (editor.isDocumentDirty(id)) await autosaveDocument(id);
      return !editor.isDocumentDirty(id);
    } catch (failure) {
      messages.error(`保存失败：${messageOf(failure)}`);
      return false;
    }
  }

  // The save-failure dialog's buttons.

  function dismissSaveFailure(): void {
    saveFailureShown.value = false;
    lastAutosaveError.value = '';
  }

  async function retryFailedSave(): Promise<void> {
    dismissSaveFailure();
    const id = saveFailureTabId.value ?? editor.activeTabId;
    editor.activateDocument(id);
    await autosaveDocument(id);
  }

  async function saveFailedAs(): Promise<void> {
    editor.activateDocument(saveFailureTabId.value ?? editor.activeTabId);
    if (await saveDocument(true)) saveFailureShown.value = false;
  }

  // Closing a tab.

  function requestCloseTab(tabId: string): void {
    if (!editor.isDocumentDirty(tabId)) {
      editor.closeDocument(tabId);
      return;
    }
    editor.activateDocument(tabId);
    pendingClose = tabId;
    unsavedChangesShown.value = true;
  }

  function runPendingClose(): void {
    const tabId = pendingClose;
    pendingClose = null;
    unsavedChangesShown.value = false;
    if (tabId !== null) editor.closeDocument(tabId);
  }

  function cancelClose(): void {
    pendingClose = null;
    unsavedChangesShown.value = false;
  }

  const discardAndClose = runPendingClose;

  async function saveAndClose(): Promise<void> {
    if (await saveDocument()) runPendingClose();
  }

  // Saving everything, and the window's close request.

  /** Saves every unsaved tab in tab order, stopping at the first that is not saved. */
  async function saveAllDirty(): Promise<boolean> {
    const activeId = editor.activeTabId;
    const unsaved = editor.tabs.filter((tab) => editor.isDocumentDirty(tab.id)).map((tab) => tab.id);
    for (const id of unsaved) {
      editor.activateDocument(id);
      if (!(await saveDocument(false, false))) {
        editor.activateDocument(activeId);
        return false;
      }
    }
    editor.activateDocument(activeId);
    return true;
  }

  /**
   * The window's close request: the session is stored, every unsaved tab saved, and only then the
   * window destroyed. A request that comes while one is handled is dropped.
   */
  async function handleCloseRequest(): Promise<void> {
    if (closeInProgress) return;
    closeInProgress = true;
    try {
      // The session only helps the next start; failing to store it must not keep the window open.
      await editor.persistSession().catch(() => undefined);
      if (await saveAllDirty()) await destroyWindow();
    } catch (failure) {
      messages.error(`无法关闭窗口：${messageOf(failure)}`);
    } finally {
      closeInProgress = false;
    }
  }

  return {
    saveStateOf: autosave.saveStateOf,
    autosaveInFlight,
    scheduleAutosave: autosave.scheduleAutosave,
    cancelAutosaveTimer: autosave.cancelAutosaveTimer,
    autosaveDocument,
    saveDocument,
    saveAllDirty,
    handleCloseRequest,
    requestCloseTab,
    saveFailureShown,
    saveFailureDetail: autosave.saveFailureDetail,
    dismissSaveFailure,
    retryFailedSave,
    saveFailedAs,
    unsavedChangesShown,
    cancelClose,
    discardAndClose,
    saveAndClose,
  };
}
