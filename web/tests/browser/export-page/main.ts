// A test-only page: the export pieces on a page with the interface's stylesheets, and a stand-in for the
// workspace element that carries the theme class.
import { toCanvas } from 'html-to-image';
import { articlePdf, articlePng } from '../../../export/articleImages';
import { pictureSize, type PictureSize } from '../../../export/exportFormats';
import { renderExportDocument } from '../../../export/exportPage';
import { printHtml } from '../../../export/print';
import { standaloneHtml } from '../../../export/templates';
import { renderMarkdown } from '../../../markdown/render';
import '../../../styles/global.css';
import '../../../styles/markdown.css';

export interface ExportHarness {
  renderExportDocument: typeof renderExportDocument;
  articlePng: typeof articlePng;
  articlePdf: typeof articlePdf;
  pictureSize: typeof pictureSize;
  printHtml: typeof printHtml;
  standaloneHtml: typeof standaloneHtml;
  renderMarkdown: typeof renderMarkdown;
  /** html-to-image's picture of a whole element in one piece, to hold the sliced picture against. */
  wholePicture: typeof toCanvas;
  /** The export article's PNG of `markdown`, and the picture at `reference`, both decoded. */
  picturePair(markdown: string, reference: string): Promise<{ size: PictureSize; sliced: ImageBitmap; whole: ImageBitmap }>;
  setDark(dark: boolean): void;
}

declare global {
  interface Window {
    exportHarness: ExportHarness;
  }
}

window.exportHarness = {
  renderExportDocument,
  articlePng,
  articlePdf,
  pictureSize,
  printHtml,
  standaloneHtml,
  renderMarkdown,
  wholePicture: toCanvas,
  async picturePair(markdown, reference) {
    const article = await renderExportDocument(markdown, null);
    const size = pictureSize(null, article);
    const sliced = await createImageBitmap(new Blob([await articlePng(article, size)], { type: 'image/png' }));
    article.remove();
    const whole = await createImageBitmap(await (await fetch(reference)).blob());
    return { size, sliced, whole };
  },
  setDark: (dark) => document.getElementById('workspace')!.classList.toggle('theme-dark', dark),
};
