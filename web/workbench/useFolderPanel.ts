import { ref } from 'vue';
import { isDesktopShell } from '../bridge';
import { messageOf } from '../files/fileErrors';
import { listMarkdownFolder, openFolderDialog } from '../files/fileService';
import { useEditorStore } from '../store/editor';

export interface FolderPanelDependencies {
  /** Hides the open chooser, whose "打开文件夹" leads here. */
  closeOpenChooser(): void;
}

/**
 * The left-hand panels: which of the folder panel and the outline panel shows (at most one), the
 * chosen folder and its listing.
 */
export function useFolderPanel({ closeOpenChooser }: FolderPanelDependencies) {
  const editor = useEditorStore();
  const folderPanelPath = ref('');
  const folderFiles = ref<string[]>([]);
  /** The folders below the chosen one that the last listing could not read. */
  const unreadableFolders = ref<string[]>([]);
  const folderLoading = ref(false);
  const folderError = ref('');
  const folderPanelShown = ref(false);
  const outlinePanelShown = ref(true);
  // Listings may overlap (a folder chosen during the start-up listing): only the newest one counts.
  let newestListing = 0;

  function showPanel(panel: 'folder' | 'outline', shown: boolean): void {
    folderPanelShown.value = panel === 'folder' && shown;
    outlinePanelShown.value = panel === 'outline' && shown;
  }

  const toggleFolderPanel = () => showPanel('folder', !folderPanelShown.value);
  const toggleOutlinePanel = () => showPanel('outline', !outlinePanelShown.value);

  async function refreshFolder(): Promise<void> {
    if (folderPanelPath.value === '') return;
    const listing = ++newestListing;
    folderLoading.value = true;
    folderError.value = '';
    try {
      const { files, unreadableFolders: unreadable } = await listMarkdownFolder(folderPanelPath.value);
      if (listing !== newestListing) return;
      folderFiles.value = files;
      unreadableFolders.value = unreadable;
    } catch (error) {
      if (listing === newestListing) folderError.value = `无法读取文件夹：${messageOf(error)}`;
    } finally {
      if (listing === newestListing) folderLoading.value = false;
    }
  }

  /** Asks for a folder, stores it, and shows and lists it; a cancelled dialog changes nothing. */
  async function chooseFolder(): Promise<void> {
    closeOpenChooser();
    const chosen = await openFolderDialog();
    if (chosen === undefined) return;
    folderPanelPath.value = chosen;
    await editor.setFolderPath(chosen);
    showPanel('folder', true);
    await refreshFolder();
  }

  /** The start-up step: the stored folder becomes the panel's; with the shell it shows and lists it. */
  function showFolderPanel(folderPath: string): void {
    folderPanelPath.value = folderPath;
    if (folderPath === '' || !isDesktopShell()) return;
    showPanel('folder', true);
    void refreshFolder();
  }

  return {
    folderPanelPath,
    folderFiles,
    unreadableFolders,
    folderLoading,
    folderError,
    folderPanelShown,
    outlinePanelShown,
    toggleFolderPanel,
    toggleOutlinePanel,
    chooseFolder,
    refreshFolder,
    showFolderPanel,
  };
}
