// Imported files to Markdown. Only a page's body is converted: the text of its title, style
// sheets and scripts is no part of the document. A Word document's HTML passes the same sanitiser
// as a page's: its hyperlinks are the document's own and may point anywhere.
import { htmlToMarkdown } from '../markdown/htmlToMarkdown';
import { decodeHtmlFile } from './htmlFileText';
import { sanitizeImportedHtml } from './importSanitizer';

/** An HTML file's bytes as Markdown. */
export function htmlFileToMarkdown(bytes: Uint8Array): string {
  return htmlToMarkdown(sanitizeImportedHtml(decodeHtmlFile(bytes)));
}

/** A Word document's bytes as Markdown; its pictures come back as data-URL images. */
export async function wordToMarkdown(bytes: Uint8Array): Promise<string> {
  const { convertToHtml } = await import('mammoth');
  // A copy of exactly these bytes: the view may lie inside a larger buffer.
  const arrayBuffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
  const { value } = await convertToHtml({ arrayBuffer });
  return htmlToMarkdown(sanitizeImportedHtml(value));
}
