// Opening documents from dialogs, the recent list, the folder panel, drops and the command line.

export function useOpening() {
  /** Opens one document, asking with the open dialog when no path is given. Does nothing yet. */
  async function openDocument(_path?: string): Promise<void> {}

  return { openDocument };
}
