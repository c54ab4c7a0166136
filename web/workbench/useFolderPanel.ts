// The folder panel: the choice of a folder and its listing.

export function useFolderPanel() {
  /** Asks for a folder and shows it in the folder panel. Does nothing yet. */
  async function chooseFolder(): Promise<void> {}

  return { chooseFolder };
}
