// A picture of the export article, made slice by slice: each slice (a run of the article's top-level
// nodes, about one and a half pages tall) is copied into an empty copy of the article off-screen, laid
// out exactly where it lies in the article, and rendered by html-to-image into a small SVG picture; the bands of the PNG or PDF are drawn
// from the slices they cross. One slice's copy, styles and picture exist at a time (two where a band
// crosses a cut), so memory stays the same whatever the document's length, and the page's thread is
// given back between slices and bands.
import { toSvg } from 'html-to-image';
import { readyToMeasure, offscreenCopy, type ArticleLayout } from './articleLayout';
import type { PictureSize } from './exportFormats';
import { nextTask } from './nextTask';
import type { BandPixels } from './pngEncoder';
import { PIXEL_RATIO, pictureSlices, type Band, type BlockBox, type Slice } from './pictureBands';
import { PICTURE_STYLE_PROPERTIES, withListedStyles } from './pictureStyles';

export const PICTURE_FAILURE = '预览图片生成失败';
const BACKGROUND = '#ffffff';

/** The slices of one picture, rendered in order as the bands come to them. */
export interface ArticlePicture {
  size: PictureSize;
  slices: readonly Slice[];
  /** The article's top-level nodes that the slices count, and where each lies. */
  nodes: readonly Node[];
  boxes: readonly BlockBox[];
  article: HTMLElement;
  /** The rendered slices still needed, by index. */
  rendered: Map<number, HTMLImageElement>;
  /** Which picture address the engine draws from readably: a Blob one, else the data one. */
  fromBlob: boolean | undefined;
  /** Object addresses still to be let go. */
  addresses: Set<string>;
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
 * Prepares the picture of the article at `size` from where its nodes lie at that width (`layout`):
 * each slice is laid out on its own, drawn in place and whole, on white, with fonts embedded so that
 * typeset math keeps its faces. Nodes that begin below the picture's end are left out. Nothing is
 * rendered yet: each slice is rendered when `drawBand` first needs it.
 */
export function renderArticlePicture(article: HTMLElement, size: PictureSize, layout: ArticleLayout): ArticlePicture {
  let count = layout.boxes.findIndex((box) => box.top >= size.height);
  if (count < 0) count = layout.boxes.length;
  const boxes = layout.boxes.slice(0, count);
  const slices = pictureSlices(boxes, size.height);
  const nodes = layout.nodes.slice(0, count);
  return { size, slices, nodes, boxes, article, rendered: new Map(), fromBlob: undefined, addresses: new Set() };
}

/** Lets every rendered slice go. */
export function releasePicture(picture: ArticlePicture): void {
  for (const address of picture.addresses) URL.revokeObjectURL(address);
  picture.addresses.clear();
  for (const image of picture.rendered.values()) image.removeAttribute('src');
  picture.rendered.clear();
}

/**
 * A copy of the article holding the slice's nodes, off-screen in the page at the picture's width, its
 * nodes exactly as far below its top as they lie below the slice's top in the article: the copy takes
 * the article's rules (its classes, its inline style), so every node inside it lays out as there.
 */
async function sliceCopy(picture: ArticlePicture, slice: Slice): Promise<HTMLElement> {
  const copy = offscreenCopy(picture.article, picture.size.width);
  const nodes = picture.nodes.slice(slice.first, slice.end).map((node) => node.cloneNode(true));
  copy.append(...nodes);
  Object.assign(copy.style, { paddingTop: '0px', paddingBottom: '0px', marginTop: '0px', boxSizing: 'border-box' });
  copy.style.height = `${slice.bottom - slice.top}px`;
  // The copied images come from data addresses already decoded once; they are ready at once.
  await readyToMeasure(nodes);
  if (nodes.length > 0) {
    const range = document.createRange();
    range.selectNode(nodes[0]!);
    const wanted = picture.boxes[slice.first]!.top - slice.top;
    const shift = wanted - (range.getBoundingClientRect().top - copy.getBoundingClientRect().top);
    // Down by padding; up (a first node that stands higher in its own article) by a negative margin.
    if (shift >= 0) copy.style.paddingTop = `${shift}px`;
    else copy.style.marginTop = `${shift}px`;
  }
  return copy;
}

/**
 * html-to-image's SVG address of `element` (an off-screen copy of the article in the page), drawn in
 * place and whole at `width` × `height` on white. `trim` false copies every listed property.
 */
export function pictureSvg(element: HTMLElement, width: number, height: number, { trim = true } = {}): Promise<string> {
  return withListedStyles(
    () =>
      toSvg(element, {
        backgroundColor: BACKGROUND,
        pixelRatio: PIXEL_RATIO,
        width,
        height,
        style: { position: 'static', left: 'auto', top: 'auto', overflow: 'visible' },
        includeStyleProperties: [...PICTURE_STYLE_PROPERTIES],
      }),
    { trim },
  );
}

/**
 * Renders the slice into a picture the page can draw from. The picture is loaded from a Blob address
 * where the engine allows it: WebKit loads no image data address over 2^26 characters. Chromium taints
 * a canvas with such a picture from a Blob address, so there the data address serves.
 */
async function renderSlice(picture: ArticlePicture, slice: Slice): Promise<HTMLImageElement> {
  const copy = await sliceCopy(picture, slice);
  let svgAddress: string;
  try {
    svgAddress = await pictureSvg(copy, picture.size.width, slice.bottom - slice.top);
  } finally {
    copy.remove();
  }
  const comma = svgAddress.indexOf(',');
  if (comma < 0 || comma === svgAddress.length - 1) throw pictureFailure();
  const candidates: (() => string)[] = [];
  if (picture.fromBlob !== false) {
    candidates.push(() => {
      const address = URL.createObjectURL(new Blob([decodeURIComponent(svgAddress.slice(comma + 1))], { type: 'image/svg+xml' }));
      picture.addresses.add(address);
      return address;
    });
  }
  if (picture.fromBlob !== true) candidates.push(() => svgAddress);
  for (const address of candidates) {
    const url = address();
    const image = await loadImage(url).catch(() => null);
    if (image && (picture.fromBlob !== undefined || readable(image))) {
      picture.fromBlob = url !== svgAddress;
      return image;
    }
    if (url !== svgAddress) {
      URL.revokeObjectURL(url);
      picture.addresses.delete(url);
    }
  }
  throw pictureFailure();
}

async function renderedSlice(picture: ArticlePicture, index: number): Promise<HTMLImageElement> {
  let image = picture.rendered.get(index);
  if (!image) {
    image = await renderSlice(picture, picture.slices[index]!);
    picture.rendered.set(index, image);
  }
  return image;
}

/** Lets go of the slices that lie wholly above image row `row`: bands come in order, none needs them. */
function dropAbove(picture: ArticlePicture, row: number): void {
  for (const [index, image] of picture.rendered) {
    if (picture.slices[index]!.bottom * PIXEL_RATIO > row) continue;
    picture.rendered.delete(index);
    if (picture.addresses.delete(image.src)) URL.revokeObjectURL(image.src);
    // The image holds its decoded picture (in WebKit a whole document) until collected; let it go now.
    image.removeAttribute('src');
  }
}

/**
 * Draws the band's rows of the picture at the pixel ratio on white and gives its pixels. Bands are
 * drawn top to bottom. A canvas the engine refuses (no context, no pixels, or pixels left untouched by
 * the white fill) fails rather than giving an empty picture.
 */
export async function drawBand(picture: ArticlePicture, band: Band): Promise<BandPixels> {
  await nextTask();
  const { size, slices } = picture;
  const width = size.width * PIXEL_RATIO;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = band.rows;
  const context = canvas.getContext('2d');
  if (!context || canvas.width !== width || canvas.height !== band.rows) throw pictureFailure();
  context.fillStyle = BACKGROUND;
  context.fillRect(0, 0, width, band.rows);
  const end = band.start + band.rows;
  for (const [index, slice] of slices.entries()) {
    const from = Math.max(band.start, slice.top * PIXEL_RATIO);
    const to = Math.min(end, slice.bottom * PIXEL_RATIO);
    if (from >= to) continue;
    const image = await renderedSlice(picture, index);
    const sourceTop = from / PIXEL_RATIO - slice.top;
    context.drawImage(image, 0, sourceTop, size.width, (to - from) / PIXEL_RATIO, 0, from - band.start, width, to - from);
  }
  dropAbove(picture, end);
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
