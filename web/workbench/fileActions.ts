import { Download, FileInput, FolderOpen, type LucideIcon } from '@lucide/vue';

export type FileActionKey = 'open' | 'import' | 'export' | 'saveAs';

export interface FileAction {
  key: FileActionKey;
  label: `actions.${FileActionKey}`;
  icon: LucideIcon | null;
}

/** The top bar's file actions, in order; the labelled buttons and the compact menu both list them. */
export const FILE_ACTIONS: readonly FileAction[] = [
  { key: 'open', label: 'actions.open', icon: FolderOpen },
  { key: 'import', label: 'actions.import', icon: FileInput },
  { key: 'export', label: 'actions.export', icon: Download },
  { key: 'saveAs', label: 'actions.saveAs', icon: null },
];
