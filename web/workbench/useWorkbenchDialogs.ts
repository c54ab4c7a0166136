import { ref } from 'vue';

/**
 * The workbench's own dialogs and the open request that leads to the chooser. Each dialog has one
 * flag, which the dialog clears when the user closes it.
 */
export function useWorkbenchDialogs(openDocument: (path?: string) => Promise<void>) {
  const openChooserShown = ref(false);
  const helpDialogShown = ref(false);
  const aboutDialogShown = ref(false);

  /** With a path, opens it without waiting; without one, shows the open chooser. */
  function requestOpen(path?: string): void {
    if (path === undefined) {
      openChooserShown.value = true;
      return;
    }
    void openDocument(path);
  }

  /** The chooser's "打开文件": closes the chooser, then asks for a file with the open dialog. */
  function openFileFromChooser(): void {
    openChooserShown.value = false;
    void openDocument();
  }

  return { openChooserShown, helpDialogShown, aboutDialogShown, requestOpen, openFileFromChooser };
}
