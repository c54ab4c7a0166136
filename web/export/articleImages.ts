// The PNG and the image PDF of the export article, both drawn band by band from one picture of it.
import { jsPDF } from 'jspdf';
import { layOutArticle } from './articleLayout';
import { EXPORT_ARTICLE_WIDTH, pictureSize, type PngRatio } from './exportFormats';
import { drawBand, releasePicture, renderArticlePicture, type ArticlePicture } from './articlePicture';
import { pdfPageBands, pngBands, PIXEL_RATIO } from './pictureBands';
import { pngFile } from './pngEncoder';
import { openRowEncoder, type RowEncoder } from './rowEncoder';

/**
 * Pictures the article at the size `ratio` gives (none: the image PDF's). The size comes from the
 * article at its own width; a picture of another width lays its text out at that width.
 */
async function withPicture<T>(
  article: HTMLElement,
  ratio: PngRatio | null,
  use: (picture: ArticlePicture) => Promise<T>,
): Promise<T> {
  const natural = await layOutArticle(article, EXPORT_ARTICLE_WIDTH);
  const size = pictureSize(ratio, natural);
  const layout = size.width === EXPORT_ARTICLE_WIDTH ? natural : await layOutArticle(article, size.width);
  const picture = renderArticlePicture(article, size, layout);
  try {
    return await use(picture);
  } finally {
    releasePicture(picture);
  }
}

async function withEncoder<T>(use: (encoder: RowEncoder) => Promise<T>): Promise<T> {
  const encoder = await openRowEncoder();
  try {
    return await use(encoder);
  } finally {
    encoder.close();
  }
}

/** The picture as one PNG of exactly twice its size each way, its rows streamed band by band. */
export function picturePng(picture: ArticlePicture): Promise<Uint8Array<ArrayBuffer>> {
  const { size } = picture;
  return withEncoder(async (encoder) => {
    const deflater = await encoder.start();
    for (const band of pngBands(size)) await deflater.write(await drawBand(picture, band));
    return pngFile(size.width * PIXEL_RATIO, Math.round(size.height * PIXEL_RATIO), await deflater.finish());
  });
}

/** The article as one PNG of exactly twice the preset's size each way. */
export function articlePng(article: HTMLElement, ratio: PngRatio): Promise<Uint8Array<ArrayBuffer>> {
  return withPicture(article, ratio, picturePng);
}

// A page picture handed to jsPDF already deflated, with the PNG predictors the rows carry: jsPDF would
// otherwise decode and recompress a PNG in script, or store its pixels raw, about 14 MB a page.
const DEFLATED_RGB = 'DEFLATED_RGB';
const pagePictures = new WeakMap<Uint8Array, { width: number; height: number }>();

interface JsPdfImageApi {
  __addimage__: { arrayBufferToBinaryString(bytes: Uint8Array): string };
}

function installDeflatedRgb(): void {
  const api = jsPDF.API as unknown as Record<string, unknown>;
  if (api[`process${DEFLATED_RGB}`]) return;
  api[`process${DEFLATED_RGB}`] = function (this: JsPdfImageApi, data: Uint8Array, index: number, alias: string) {
    const { width, height } = pagePictures.get(data)!;
    return {
      alias,
      index,
      data: this.__addimage__.arrayBufferToBinaryString(data),
      filter: 'FlateDecode',
      decodeParameters: `/Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns ${width}`,
      colorSpace: 'DeviceRGB',
      bitsPerComponent: 8,
      width,
      height,
    };
  };
}

/**
 * The picture as an image PDF of A4 pages in points: page k shows the band of rows k·P to (k+1)·P at
 * the full page width, P a page's height at the picture's width; the last page is white below the end.
 */
export function picturePdf(picture: ArticlePicture): Promise<Uint8Array<ArrayBuffer>> {
  installDeflatedRgb();
  const { size } = picture;
  const pdf = new jsPDF({ unit: 'pt', format: 'a4' });
  const pageWidth = pdf.internal.pageSize.getWidth();
  const pixelWidth = size.width * PIXEL_RATIO;
  return withEncoder(async (encoder) => {
    // A page is encoded in the worker while the next one is drawn; pages go into the PDF in order.
    let added: Promise<void> = Promise.resolve();
    for (const [page, band] of pdfPageBands(size).entries()) {
      const pixels = await drawBand(picture, band);
      await added;
      const deflater = await encoder.start();
      await deflater.write(pixels);
      added = deflater.finish().then((data) => {
        if (page > 0) pdf.addPage();
        pagePictures.set(data, { width: pixelWidth, height: band.rows });
        pdf.addImage(data, DEFLATED_RGB, 0, 0, pageWidth, (band.rows * pageWidth) / pixelWidth, `page-${page}`);
      });
      added.catch(() => undefined);
    }
    await added;
    return new Uint8Array(pdf.output('arraybuffer'));
  });
}

/** The article as an image PDF, pictured at its own width (or its scroll width, where wider). */
export function articlePdf(article: HTMLElement): Promise<Uint8Array<ArrayBuffer>> {
  return withPicture(article, null, picturePdf);
}
