import { ref } from 'vue';
import { useEditorStore } from '../store/editor';
import type { Session } from '../store/session';
import { messageOf } from './fileErrors';
import { baseName, openMarkdownDialog, readText } from './fileService';

export interface ErrorNotifier {
  error(text: string): unknown;
}

interface ReadDocument {
  name: string;
  text: string;
}

/**
 * Opening documents from the open dialog, the recent list, the folder panel, drops, the command line
 * and a later launch, and reopening the last session's files.
 */
export function useOpening({ messages }: { messages: ErrorNotifier }) {
  const editor = useEditorStore();

  /** The recent-files dialog's flag; every successful open closes the dialog. */
  const recentDialogShown = ref(false);

  async function readDocument(path: string): Promise<ReadDocument> {
    const name = await baseName(path);
    return { name, text: await readText(path) };
  }

  /**
   * The tab is in place before the store's first wait, so a failure after it (the recent list or
   * the session could not be stored, as with an unusable database) is no failure to open the file.
   */
  async function loadIntoTab(path: string, { name, text }: ReadDocument): Promise<void> {
    await editor.loadDocument(path, name, text).catch(() => undefined);
  }

  /** Opens one document, asking with the open dialog when no path is given. Reports its own failures. */
  async function openDocument(path?: string): Promise<void> {
    let target = path;
    let read: ReadDocument;
    try {
      target ??= await openMarkdownDialog();
      if (target === undefined) return;
      read = await readDocument(target);
    } catch (failure) {
      // A path from a list (recent files, a session, the command line) that cannot be opened leaves
      // the recent list; the message comes even when the list cannot be changed.
      if (path !== undefined) await editor.deleteRecent(path).catch(() => undefined);
      messages.error(`无法打开文件：${messageOf(failure)}`);
      return;
    }
    await loadIntoTab(target, read);
    recentDialogShown.value = false;
  }

  /**
   * Notes the first untitled tab and its text; the answer closes it, without asking, when it still
   * exists with that same text and another tab is open. Text typed into it meanwhile keeps it.
   */
  function noteUntitledTab(): () => void {
    const noted = editor.tabs.find((tab) => tab.filePath === null);
    if (!noted) return () => undefined;
    const { id, content } = noted;
    return () => {
      const tab = editor.tabs.find((candidate) => candidate.id === id);
      if (tab && tab.filePath === null && tab.content === content && editor.tabs.length > 1) editor.closeDocument(id);
    };
  }

  /** Opens the paths one after another; with `closeUntitled` the untitled start tab goes afterwards. */
  async function openPaths(paths: readonly string[], closeUntitled = false): Promise<void> {
    const closeNoted = closeUntitled ? noteUntitledTab() : undefined;
    for (const path of paths) await openDocument(path);
    closeNoted?.();
  }

  /** Reopens the session's files in order, skipping in silence those that cannot be read. */
  async function restoreSession(session: Session | undefined): Promise<void> {
    if (!session || session.paths.length === 0) return;
    const closeNoted = noteUntitledTab();
    for (const path of session.paths) {
      let read: ReadDocument;
      try {
        read = await readDocument(path);
      } catch {
        await editor.deleteRecent(path).catch(() => undefined);
        continue;
      }
      await loadIntoTab(path, read);
    }
    closeNoted();
    const { activePath } = session;
    const active = activePath === null ? undefined : editor.tabs.find((tab) => tab.filePath === activePath);
    if (active) editor.activateDocument(active.id);
  }

  return { openDocument, openPaths, restoreSession, recentDialogShown };
}
