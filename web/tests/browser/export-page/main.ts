// A test-only page: the export pieces on a page with the interface's stylesheets, and a stand-in for the
// workspace element that carries the theme class.
import { toCanvas } from 'html-to-image';
import { articlePdf, articlePng, picturePdf, picturePng } from '../../../export/articleImages';
import { drawnNodes, layOutArticle, offscreenCopy, readyToMeasure, type ArticleLayout } from '../../../export/articleLayout';
import { pictureSvg, releasePicture, renderArticlePicture } from '../../../export/articlePicture';
import { EXPORT_ARTICLE_WIDTH, pictureSize, type PictureSize, type PngRatio } from '../../../export/exportFormats';
import { articleHtml, renderExportDocument } from '../../../export/exportPage';
import { printHtml } from '../../../export/print';
import { openRowEncoder } from '../../../export/rowEncoder';
import { standaloneHtml } from '../../../export/templates';
import { renderMarkdown } from '../../../markdown/render';
import '../../../styles/global.css';
import '../../../styles/markdown.css';

export interface ExportHarness {
  renderExportDocument: typeof renderExportDocument;
  articleHtml: typeof articleHtml;
  articlePng: typeof articlePng;
  articlePdf: typeof articlePdf;
  layOutArticle: typeof layOutArticle;
  offscreenCopy: typeof offscreenCopy;
  pictureSize: typeof pictureSize;
  printHtml: typeof printHtml;
  standaloneHtml: typeof standaloneHtml;
  renderMarkdown: typeof renderMarkdown;
  pictureSvg: typeof pictureSvg;
  openRowEncoder: typeof openRowEncoder;
  /** Where the article's nodes lie when the whole article is laid out in the page at once. */
  wholeLayout(article: HTMLElement, width?: number): Promise<ArticleLayout>;
  /** The PNG or PDF of the article with its slices cut from the whole article's layout. */
  wholeLayoutPicture(article: HTMLElement, format: 'png' | 'pdf', ratio?: PngRatio): Promise<Uint8Array>;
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

async function wholeLayout(article: HTMLElement, width = EXPORT_ARTICLE_WIDTH): Promise<ArticleLayout> {
  const whole = offscreenCopy(article, width);
  const nodes = drawnNodes(article);
  const copies = nodes.map((node) => node.cloneNode(true));
  whole.append(...copies);
  await readyToMeasure(copies);
  const origin = whole.getBoundingClientRect().top;
  const range = document.createRange();
  const boxes = copies.map((node) => {
    range.selectNode(node);
    const rect = range.getBoundingClientRect();
    return { top: rect.top - origin, bottom: rect.bottom - origin };
  });
  const layout = { nodes, boxes, scrollWidth: whole.scrollWidth, scrollHeight: whole.scrollHeight };
  whole.remove();
  return layout;
}

window.exportHarness = {
  renderExportDocument,
  articleHtml,
  articlePng,
  articlePdf,
  layOutArticle,
  offscreenCopy,
  pictureSize,
  printHtml,
  standaloneHtml,
  renderMarkdown,
  pictureSvg,
  openRowEncoder,
  wholeLayout,
  async wholeLayoutPicture(article, format, ratio = 'auto') {
    const natural = await wholeLayout(article);
    const size = pictureSize(format === 'png' ? ratio : null, natural);
    const layout = size.width === EXPORT_ARTICLE_WIDTH ? natural : await wholeLayout(article, size.width);
    const picture = renderArticlePicture(article, size, layout);
    try {
      return await (format === 'png' ? picturePng(picture) : picturePdf(picture));
    } finally {
      releasePicture(picture);
    }
  },
  wholePicture: toCanvas,
  async picturePair(markdown, reference) {
    const article = await renderExportDocument(markdown, null);
    const size = pictureSize(null, await layOutArticle(article, EXPORT_ARTICLE_WIDTH));
    const sliced = await createImageBitmap(new Blob([await articlePng(article, 'auto')], { type: 'image/png' }));
    const whole = await createImageBitmap(await (await fetch(reference)).blob());
    return { size, sliced, whole };
  },
  setDark: (dark) => document.getElementById('workspace')!.classList.toggle('theme-dark', dark),
};
