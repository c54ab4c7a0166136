import { onScopeDispose } from 'vue';
import { invoke, isDesktopShell, listen, onCloseRequested, onDragDropEvent, type UnlistenFn } from '../bridge';
import { useEditorStore } from '../store/editor';
import type { Session } from '../store/session';

/** What a later launch of the program sends: the Markdown paths of its command line. */
export const OPEN_MARKDOWN_FILES = 'open-markdown-files';

export interface StartupDependencies {
  openPaths(paths: readonly string[], closeUntitled?: boolean): Promise<void>;
  restoreSession(session: Session | undefined): Promise<void>;
  handleCloseRequest(): Promise<void>;
  /** Opens a path without waiting. */
  requestOpen(path: string): void;
  startPolling(): void;
  /** Gives the folder panel the stored folder (empty when none), which it shows with the bridge. */
  showFolderPanel(folderPath: string): void;
  /** The workbench's keyboard shortcuts, installed last. */
  handleShortcutKey(event: KeyboardEvent): void;
}

/** The texts among the event's paths; anything else in it is no path. */
function pathsOf(payload: unknown): string[] {
  return Array.isArray(payload) ? payload.filter((path): path is string => typeof path === 'string') : [];
}

/**
 * The start-up sequence that the workspace runs once when it mounts, and its counterpart when it
 * unmounts: the local data, the shell's listeners, the command line's files or the last session, the
 * folder panel, the external-change poller and the keyboard shortcuts, in this order.
 */
export function useStartup(dependencies: StartupDependencies) {
  const editor = useEditorStore();
  const removers: UnlistenFn[] = [];
  let disposed = false;

  function removeQuietly(remove: UnlistenFn): void {
    remove().catch(() => undefined);
  }

  /** A listener that lands after the workspace went away is removed at once. */
  function keep(remove: UnlistenFn): void {
    if (disposed) removeQuietly(remove);
    else removers.push(remove);
  }

  /** The close request, file drops and later launches' files; from now on the page decides the close. */
  async function registerShellListeners(): Promise<void> {
    if (!isDesktopShell()) return;
    keep(await onCloseRequested(() => void dependencies.handleCloseRequest()));
    keep(
      await onDragDropEvent((event) => {
        const first = event.paths?.[0];
        if (event.type === 'drop' && first !== undefined) dependencies.requestOpen(first);
      }),
    );
    keep(await listen<unknown>(OPEN_MARKDOWN_FILES, ({ payload }) => void dependencies.openPaths(pathsOf(payload))));
  }

  async function startupFiles(): Promise<string[]> {
    if (!isDesktopShell()) return [];
    return pathsOf(await invoke<unknown>('startup_files'));
  }

  async function runStartup(): Promise<void> {
    // A failed initialize puts up the error screen; the sequence goes on without the stored data.
    const session = await editor.initialize();
    // Without its listeners the window closes on its own and drops are ignored; the rest still runs.
    await registerShellListeners().catch(() => undefined);
    const files = await startupFiles().catch((): string[] => []);
    if (files.length > 0) await dependencies.openPaths(files, true);
    else await dependencies.restoreSession(session);
    if (disposed) return;

    dependencies.showFolderPanel(editor.settings.folderPath);
    dependencies.startPolling();
    installShortcuts();
  }

  function installShortcuts(): void {
    const handler = dependencies.handleShortcutKey;
    window.addEventListener('keydown', handler);
    keep(async () => window.removeEventListener('keydown', handler));
  }

  // The poller and the autosave stop their own timers with the workspace.
  onScopeDispose(() => {
    disposed = true;
    removers.splice(0).forEach(removeQuietly);
  });

  return { runStartup };
}
