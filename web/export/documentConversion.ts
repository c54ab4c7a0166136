// Imported files to Markdown. Only a page's body is converted, sanitised first: the text of its
// title, style sheets and scripts is no part of the document, and no handler, script or
// "javascript:" address of the page may reach the Markdown as live HTML. A Word document's HTML is
// the converter's own, its text escaped.
import DOMPurify from 'dompurify';
import { htmlToMarkdown } from '../markdown/htmlToMarkdown';
import { decodeHtmlFile } from './htmlFileText';

function sanitizedBody(html: string): string {
  const { body } = new DOMParser().parseFromString(html, 'text/html');
  return DOMPurify.sanitize(body.innerHTML, { FORBID_TAGS: ['style'] });
}

/** An HTML file's bytes as Markdown. */
export function htmlFileToMarkdown(bytes: Uint8Array): string {
  return htmlToMarkdown(sanitizedBody(decodeHtmlFile(bytes)));
}

/** A Word document's bytes as Markdown; its pictures come back as data-URL images. */
export async function wordToMarkdown(bytes: Uint8Array): Promise<string> {
  const { convertToHtml } = await import('mammoth');
  // A copy of exactly these bytes: the view may lie inside a larger buffer.
  const arrayBuffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
  const { value } = await convertToHtml({ arrayBuffer });
  return htmlToMarkdown(value);
}
