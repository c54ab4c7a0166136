// Saving and autosave of the workspace's tabs. The frame already shows each tab's save state and
// offers Save, Save as and the tabs' close buttons; the writes themselves come with the file service.

/** The save state of one tab; a tab without an entry counts as "idle". */
export type SaveState = 'idle' | 'saving' | 'saved' | 'error';

export function useSaving() {
  /** The save state of the tab. No save has run yet, so every tab is "idle". */
  function saveStateOf(_tabId: string): SaveState {
    return 'idle';
  }

  /** Saves the active tab; answers whether it ends saved and clean. Does nothing yet. */
  async function saveDocument(_forceDialog = false, _notify = true, _localCopy = false): Promise<boolean> {
    return false;
  }

  /** Closes a tab, asking first when it is unsaved. Does nothing yet. */
  function requestCloseTab(_tabId: string): void {}

  return { saveStateOf, saveDocument, requestCloseTab };
}
