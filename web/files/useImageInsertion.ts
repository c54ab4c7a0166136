import { useEditorStore } from '../store/editor';
import { messageOf } from './fileErrors';
import { openImageDialog } from './fileService';
import { importImageAsset } from './imageAssets';
import type { Notifier } from './useAutosave';

/** The source editor as image insertion uses it: text put at its caret as an undo step of its own. */
export interface SourceEditorTarget {
  insertText(text: string): void;
}

/** The live preview as image insertion uses it. */
export interface LivePreviewTarget {
  insertImageMarkdown(markdown: string): void;
}

export interface ImageInsertionDependencies {
  /** Save of the active tab, with its defaults: the save dialog for an untitled tab. */
  saveDocument: () => Promise<boolean>;
  messages: Pick<Notifier, 'error'>;
  /** The source editor while one is shown. */
  sourceEditor: () => SourceEditorTarget | null | undefined;
  /** The live preview while one is shown. */
  livePreview?: () => LivePreviewTarget | null | undefined;
}

/** The Markdown inserted for an image reference; the angle brackets keep a reference with spaces whole. */
export function imageMarkdown(reference: string): string {
  return `![图片](<${reference}>)`;
}

/**
 * The image request of both editors: the active document is saved first when it has no file, an
 * image is chosen, copied into the document's image folder, and its Markdown put at the caret.
 */
export function useImageInsertion({ saveDocument, messages, sourceEditor, livePreview }: ImageInsertionDependencies) {
  const editor = useEditorStore();

  /**
   * The image goes to the tab that asked for it, or nowhere: while the dialogs are open the user may
   * switch tabs or save the document elsewhere, and the editors only ever show the active tab.
   */
  function askingTab(tabId: string, path?: string) {
    const tab = editor.tabs.find((candidate) => candidate.id === tabId);
    if (!tab || editor.activeTabId !== tabId || tab.filePath === null) return undefined;
    return path === undefined || tab.filePath === path ? tab : undefined;
  }

  async function insertImage(): Promise<void> {
    const tabId = editor.activeTabId;
    if (editor.filePath === null && !(await saveDocument())) return;
    if (!askingTab(tabId)) return;
    try {
      const image = await openImageDialog();
      const documentPath = askingTab(tabId)?.filePath;
      if (image === undefined || !documentPath) return;
      const reference = await importImageAsset(image, documentPath);
      if (!askingTab(tabId, documentPath)) return;
      const markdown = imageMarkdown(reference);
      const source = sourceEditor();
      if (editor.settings.layout === 'preview' || !source) livePreview?.()?.insertImageMarkdown(markdown);
      else source.insertText(markdown);
    } catch (failure) {
      messages.error(`图片插入失败：${messageOf(failure)}`);
    }
  }

  return { insertImage };
}
