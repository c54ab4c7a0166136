// The workbench's keyboard shortcuts: one keydown listener on the window, installed at the end of
// start-up. The shell binds no keys of its own, so these reach the page whatever has the focus.

export interface ShortcutActions {
  pageFullscreen(): boolean;
  exitPageFullscreen(): void;
  undo(redo: boolean): void;
  save(forceDialog: boolean): void;
  requestOpen(): void;
  newDocument(): void;
  openFind(): void;
}

/** What a key with Ctrl or Meta does, Shift aside; z and y only inside the editing area. */
const COMMAND_KEYS: Record<string, (actions: ShortcutActions, shift: boolean) => void> = {
  s: (actions, shift) => actions.save(shift),
  o: (actions) => actions.requestOpen(),
  n: (actions) => actions.newDocument(),
  f: (actions) => actions.openFind(),
};

/** The keydown listener over the given actions. Alt is not looked at; any other key passes. */
export function shortcutKeyHandler(actions: ShortcutActions): (event: KeyboardEvent) => void {
  return (event) => {
    if (event.isComposing) return;
    if (event.key === 'Escape' && actions.pageFullscreen()) {
      event.preventDefault();
      actions.exitPageFullscreen();
      return;
    }
    if (!event.ctrlKey && !event.metaKey) return;
    const key = event.key.toLowerCase();
    if (key === 'z' || key === 'y') {
      // Outside the editing area the browser's own undo of a text field applies.
      const target = event.target instanceof Element ? event.target : null;
      if (!target?.closest('.editor-workspace')) return;
      event.preventDefault();
      actions.undo(key === 'y' || event.shiftKey);
      return;
    }
    const command = COMMAND_KEYS[key];
    if (!command) return;
    event.preventDefault();
    command(actions, event.shiftKey);
  };
}
