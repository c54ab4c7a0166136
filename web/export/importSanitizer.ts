// The one sanitiser of imported HTML, for pages and Word documents alike. What it keeps can reach
// the Markdown as raw HTML (a table with merged cells stays HTML), and with it every program that
// opens the document later, so nothing live may pass: scripts, handlers and script or data
// addresses of links go (the sanitiser's defaults), and so do style sheets.
import DOMPurify from 'dompurify';

const CONFIG = { FORBID_TAGS: ['style'] };

/** The body of an HTML text (a whole page or a fragment), sanitised for import. */
export function sanitizeImportedHtml(html: string): string {
  const { body } = new DOMParser().parseFromString(html, 'text/html');
  return DOMPurify.sanitize(body.innerHTML, CONFIG);
}
