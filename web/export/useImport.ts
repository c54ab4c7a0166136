// Importing an HTML page or a Word document as a new untitled document. The source file is only read.
import { messageOf } from '../files/fileErrors';
import { baseName, extName, openImportDialog, readBytes } from '../files/fileService';
import { useEditorStore } from '../store/editor';

export interface ImportNotifier {
  success(text: string): unknown;
  error(text: string): unknown;
}

const LAST_EXTENSION = /\.[^.]+$/;

export function useImport({ messages }: { messages: ImportNotifier }) {
  const editor = useEditorStore();

  async function convert(path: string): Promise<string> {
    const extension = await extName(path);
    const bytes = await readBytes(path);
    // Loaded on first use: the converters are no part of the first screen.
    const { htmlFileToMarkdown, wordToMarkdown } = await import('./documentConversion');
    return extension.includes('docx') ? wordToMarkdown(bytes) : htmlFileToMarkdown(bytes);
  }

  /** Asks for an HTML or DOCX file and opens its Markdown in a new untitled tab. Reports its own failures. */
  async function importDocument(): Promise<void> {
    const path = await openImportDialog().catch(() => undefined);
    if (path === undefined) return;
    try {
      const markdown = await convert(path);
      // The tab appears only after a conversion that succeeded.
      editor.newDocument();
      editor.filename = `${(await baseName(path)).replace(LAST_EXTENSION, '')}.md`;
      editor.updateContent(markdown);
      messages.success('文档已导入，请选择位置保存');
    } catch (failure) {
      messages.error(`导入失败：${messageOf(failure)}`);
    }
  }

  return { importDocument };
}
