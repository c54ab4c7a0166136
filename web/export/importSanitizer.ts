// The one sanitiser of imported HTML, for pages and Word documents alike. What it keeps can reach
// the Markdown as raw HTML (a table with merged cells stays HTML), and with it every program that
// opens the document later, so nothing live may pass: scripts, handlers and script or data
// addresses of links go (the sanitiser's defaults), and so do style sheets and every attribute
// that has a page fetch something as it is shown besides an image's own source: inline styles
// (background pictures), `background`, `srcset` and a video's `poster`.
import DOMPurify from 'dompurify';

const CONFIG = { FORBID_TAGS: ['style'], FORBID_ATTR: ['style', 'background', 'srcset', 'poster'] };

const CELL_ALIGNMENTS = new Set(['left', 'center', 'right']);

/** A cell aligned by its inline style keeps its alignment as the `align` attribute a table reads. */
function keepCellAlignment(body: HTMLElement): void {
  for (const cell of body.querySelectorAll<HTMLElement>('th[style], td[style]')) {
    const align = cell.style.textAlign.toLowerCase();
    if (CELL_ALIGNMENTS.has(align) && !cell.hasAttribute('align')) cell.setAttribute('align', align);
  }
}

/** The body of an HTML text (a whole page or a fragment), sanitised for import. */
export function sanitizeImportedHtml(html: string): string {
  const { body } = new DOMParser().parseFromString(html, 'text/html');
  keepCellAlignment(body);
  return DOMPurify.sanitize(body.innerHTML, CONFIG);
}
