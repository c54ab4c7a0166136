// How a picture of the export article is cut: into slices that are each rendered as a picture of their
// own, and into bands that one canvas each can hold. Rows are image rows at the picture's pixel ratio;
// a band's CSS rows are its image rows halved.

import type { PictureSize } from './exportFormats';

export const PIXEL_RATIO = 2;
/** An A4 page in points, portrait. */
export const A4_WIDTH = 595.28;
export const A4_HEIGHT = 841.89;
/**
 * The most image rows in one PNG band. Every engine here draws a canvas of 65,535 pixels a side and
 * 268,435,456 in all; a band well below both keeps one band's pixels to a few dozen megabytes.
 */
const PNG_BAND_PIXELS = 16_777_216;
const PNG_BAND_MAX_ROWS = 8192;

export interface Band {
  /** The first image row. */
  start: number;
  rows: number;
}

function rowsOf(size: PictureSize) {
  return { width: size.width * PIXEL_RATIO, height: Math.round(size.height * PIXEL_RATIO) };
}

/** The CSS height of one A4 page's share of a picture drawn at the full page width. */
export function pageHeight(width: number): number {
  return (A4_HEIGHT * width) / A4_WIDTH;
}

/**
 * One band per A4 page: band k holds CSS rows k·P to (k+1)·P, P a page's height at the picture's width,
 * the last one only down to the picture's end. So a picture 2.5 pages tall has 3 pages and one exactly
 * 2 pages tall has 2.
 */
export function pdfPageBands(size: PictureSize): Band[] {
  const { height } = rowsOf(size);
  const pageRows = pageHeight(size.width) * PIXEL_RATIO;
  const bands: Band[] = [];
  // A page starts only where a whole image row is left to show, so rounding adds no blank page.
  for (let page = 0, start = 0; start < height || page === 0; start = Math.round(++page * pageRows)) {
    const end = Math.min(height, Math.round((page + 1) * pageRows));
    bands.push({ start, rows: Math.max(1, end - start) });
  }
  return bands;
}

/** The PNG's bands: as many rows each as fit the band budget, together exactly the picture's rows. */
export function pngBands(size: PictureSize): Band[] {
  const { width, height } = rowsOf(size);
  const perBand = Math.max(1, Math.min(PNG_BAND_MAX_ROWS, Math.floor(PNG_BAND_PIXELS / width)));
  const bands: Band[] = [];
  for (let start = 0; start < height; start += perBand) bands.push({ start, rows: Math.min(perBand, height - start) });
  return bands;
}

/** Where one of the article's top-level nodes lies, in CSS pixels from the article's top. */
export interface BlockBox {
  top: number;
  bottom: number;
}

/** The article's top-level nodes `first` to `end` (exclusive), drawn as CSS rows `top` to `bottom`. */
export interface Slice {
  first: number;
  end: number;
  top: number;
  bottom: number;
}

/** About how tall a slice is made, in CSS pixels: rendering one takes a short, bounded stretch. */
export const SLICE_HEIGHT = 1500;

/**
 * Cuts a picture `height` CSS px tall, whose top-level nodes lie at `blocks` (in document order), into
 * slices of about `target` px, each at least that tall but for the last. A cut falls only on a whole
 * CSS pixel (so every node keeps its fractional offset, and the renderer snaps its edges as before)
 * that lies in the gap between one node and everything above it and the next node, so no drawn pixel
 * of a node is split between two slices; nodes that touch or overlap stay in one slice. The slices
 * follow one another without gap from 0 to `height`.
 */
export function pictureSlices(blocks: readonly BlockBox[], height: number, target = SLICE_HEIGHT): Slice[] {
  const slices: Slice[] = [];
  let first = 0;
  let top = 0;
  let above = blocks.length > 0 ? blocks[0]!.bottom : 0;
  for (let next = 1; next < blocks.length; next++) {
    const lowest = Math.ceil(above);
    const highest = Math.floor(blocks[next]!.top);
    const cut = Math.min(highest, Math.max(lowest, Math.round((above + blocks[next]!.top) / 2)));
    if (lowest <= highest && cut - top >= target && cut < height) {
      slices.push({ first, end: next, top, bottom: cut });
      first = next;
      top = cut;
    }
    above = Math.max(above, blocks[next]!.bottom);
  }
  slices.push({ first, end: blocks.length, top, bottom: height });
  return slices;
}
