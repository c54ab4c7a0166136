import { ref } from 'vue';
import { messageOf } from '../files/fileErrors';
import { saveExportFile } from '../files/fileService';
import { useEditorStore } from '../store/editor';
import { EXPORT_FILES, exportTitle, type ExportFormat, type PngRatio } from './exportFormats';

export interface ExportNotifier {
  success(text: string): unknown;
  error(text: string): unknown;
}

type FileData = string | Uint8Array<ArrayBuffer>;

/**
 * The export dialog's state and its flow. Everything an export needs beyond the Markdown text (the
 * renderer, the templates, html-to-image, jsPDF) loads on the first export, not with the workspace.
 */
export function useExport({ messages }: { messages: ExportNotifier }) {
  const editor = useEditorStore();
  const exportDialogShown = ref(false);
  const exportFormat = ref<ExportFormat>('html');
  const exportRatio = ref<PngRatio>('auto');
  const exporting = ref(false);

  /** The file's content for a rendered format; `exportRatio` is read here, once the article is built. */
  async function articleData(format: 'html' | 'doc' | 'pdf' | 'png', article: HTMLElement, pageTitle: string): Promise<FileData> {
    if (format === 'html' || format === 'doc') {
      const [{ standaloneHtml, wordHtml }, { articleHtml }] = await Promise.all([import('./templates'), import('./exportPage')]);
      const body = await articleHtml(article);
      return format === 'html' ? standaloneHtml(body, pageTitle) : wordHtml(body);
    }
    const { articlePdf, articlePng } = await import('./articleImages');
    return format === 'pdf' ? articlePdf(article) : articlePng(article, exportRatio.value);
  }

  /**
   * Exports the active tab as the chosen format. The tab's text, path and name and the format are taken
   * at the start, so switching tabs or formats meanwhile changes nothing. Never fails to its caller.
   */
  async function exportDocument(): Promise<void> {
    if (exporting.value) return;
    const markdown = editor.content;
    const documentPath = editor.filePath;
    const filename = editor.filename;
    const title = exportTitle(filename);
    const format = exportFormat.value;
    exporting.value = true;
    try {
      let data: FileData = markdown;
      if (format !== 'md') {
        const { renderExportDocument, articleHtml } = await import('./exportPage');
        // Built in a document of its own, never in the page: nothing is left to remove afterwards.
        const article = await renderExportDocument(markdown, documentPath);
        if (format === 'print') {
          const [{ standaloneHtml }, { printHtml }] = await Promise.all([import('./templates'), import('./print')]);
          await printHtml(standaloneHtml(await articleHtml(article), filename));
          exportDialogShown.value = false;
          return;
        }
        data = await articleData(format, article, filename);
      }
      const { extension, mimeType } = EXPORT_FILES[format];
      const written = await saveExportFile(data, `${title}.${extension}`, extension, mimeType);
      // A cancelled save dialog is no failure: the dialog stays with its choices, and nothing shows.
      if (written === undefined) return;
      exportDialogShown.value = false;
      messages.success('导出完成');
    } catch (failure) {
      messages.error(`导出失败：${messageOf(failure)}`);
    } finally {
      exporting.value = false;
    }
  }

  return { exportDialogShown, exportFormat, exportRatio, exporting, exportDocument };
}
