// A test-only page: the export pieces on a page with the interface's stylesheets, and a stand-in for the
// workspace element that carries the theme class.
import { toCanvas } from 'html-to-image';
import { articlePdf, articlePng } from '../../../export/articleImages';
import { pictureSize } from '../../../export/exportFormats';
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
  setDark: (dark) => document.getElementById('workspace')!.classList.toggle('theme-dark', dark),
};
