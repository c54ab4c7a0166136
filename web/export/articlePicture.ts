// A picture of the export article: html-to-image renders a copy of it once, as SVG, and the bands of the
// PNG or PDF are drawn from that one picture, each on a canvas of its own within the engines' limits.
import { toSvg } from 'html-to-image';
import type { PictureSize } from './exportFormats';
import type { BandPixels } from './pngEncoder';
import { PIXEL_RATIO, type Band } from './pictureBands';

export const PICTURE_FAILURE = '预览图片生成失败';
const BACKGROUND = '#ffffff';

export interface ArticlePicture {
  image: HTMLImageElement;
  size: PictureSize;
  /** Lets the picture's data go; a picture is drawn from until released. */
  release(): void;
}

function pictureFailure(): Error {
  return new Error(PICTURE_FAILURE);
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(pictureFailure());
    image.src = url;
  });
}

/** Whether the engine lets the page read what the image draws (a canvas it taints refuses). */
function readable(image: HTMLImageElement): boolean {
  const canvas = document.createElement('canvas');
  canvas.width = 1;
  canvas.height = 1;
  const context = canvas.getContext('2d');
  if (!context) return false;
  context.drawImage(image, 0, 0, 1, 1, 0, 0, 1, 1);
  try {
    context.getImageData(0, 0, 1, 1);
    return true;
  } catch {
    return false;
  }
}

/**
 * Renders the article at `size` (its copy laid out at that width, drawn in place and whole, on white;
 * fonts embedded, so typeset math keeps its faces). The picture is loaded from a Blob address first:
 * WebKit loads no image data address over 2^26 characters, and a large document's copy is far longer.
 * Chromium taints a canvas with such a picture from a Blob address, so there the data address serves.
 */
export async function renderArticlePicture(article: HTMLElement, size: PictureSize): Promise<ArticlePicture> {
  const svgAddress = await toSvg(article, {
    backgroundColor: BACKGROUND,
    pixelRatio: PIXEL_RATIO,
    width: size.width,
    height: size.height,
    style: { position: 'static', left: 'auto', top: 'auto', overflow: 'visible' },
  });
  const comma = svgAddress.indexOf(',');
  if (comma < 0 || comma === svgAddress.length - 1) throw pictureFailure();
  const svg = new Blob([decodeURIComponent(svgAddress.slice(comma + 1))], { type: 'image/svg+xml' });
  const blobAddress = URL.createObjectURL(svg);
  const release = () => URL.revokeObjectURL(blobAddress);
  for (const address of [blobAddress, svgAddress]) {
    const image = await loadImage(address).catch(() => null);
    if (image && readable(image)) return { image, size, release };
  }
  release();
  throw pictureFailure();
}

/**
 * Draws the band's rows of the picture at the pixel ratio on white and gives its pixels. A canvas the
 * engine refuses (no context, no pixels, or pixels left untouched by the white fill) fails rather
 * than giving an empty picture.
 */
export function drawBand({ image, size }: ArticlePicture, band: Band): BandPixels {
  const width = size.width * PIXEL_RATIO;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = band.rows;
  const context = canvas.getContext('2d');
  if (!context || canvas.width !== width || canvas.height !== band.rows) throw pictureFailure();
  context.fillStyle = BACKGROUND;
  context.fillRect(0, 0, width, band.rows);
  context.drawImage(image, 0, band.start / PIXEL_RATIO, size.width, band.rows / PIXEL_RATIO, 0, 0, width, band.rows);
  let pixels: ImageData;
  try {
    pixels = context.getImageData(0, 0, width, band.rows);
  } catch {
    throw pictureFailure();
  }
  if (pixels.data[3] !== 255) throw pictureFailure();
  // The canvas's memory goes now rather than at the next collection.
  canvas.width = 0;
  canvas.height = 0;
  return pixels;
}
