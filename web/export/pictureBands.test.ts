import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { pageHeight, pdfPageBands, pictureSlices, pngBands, type Band, type BlockBox } from './pictureBands';
import { crc32, filteredRows, pngFile, startDeflate } from './pngEncoder';

/** Bands follow one another from row 0 without gap or overlap and end at `rows`. */
function expectContiguous(bands: Band[], rows: number): void {
  let next = 0;
  for (const band of bands) {
    expect(band.start).toBe(next);
    next += band.rows;
  }
  expect(next).toBe(rows);
}

describe('pdfPageBands', () => {
  it.each([
    ['2.5 page heights', 2.5, 3],
    ['exactly 2 page heights', 2, 2],
    ['one row over 1 page', 1 + 1 / 2545, 2],
    ['less than a page', 0.3, 1],
  ])('%s gives %i pages', (_case, pagesTall, pages) => {
    for (const width of [900, 1234]) {
      const size = { width, height: pageHeight(width) * pagesTall };
      const bands = pdfPageBands(size);
      expect(bands).toHaveLength(pages);
      expectContiguous(bands, Math.round(size.height * 2));
      // Every band but the last is one page's share at ratio 2.
      for (const band of bands.slice(0, -1)) expect(Math.abs(band.rows - pageHeight(width) * 2)).toBeLessThanOrEqual(1);
    }
  });
});

describe('pngBands', () => {
  it.each([
    [900, 5_000],
    [900, 75_001],
    [1600, 40_000],
    [20_000, 300],
  ])('%i × %i CSS px: bands within the canvas limits, exactly twice the height in all', (width, height) => {
    const bands = pngBands({ width, height });
    expectContiguous(bands, height * 2);
    for (const band of bands) {
      expect(band.rows).toBeLessThanOrEqual(65_535);
      expect(band.rows * width * 2).toBeLessThanOrEqual(268_435_456);
    }
  });
});

describe('pngFile', () => {
  it('computes the chunk CRC of PNG', () => {
    expect(crc32([new TextEncoder().encode('IEND')])).toBe(0xae426082);
  });

  it('writes the given size, RGB rows with filter 0, alpha dropped, and a valid CRC on each chunk', async () => {
    const data = new Uint8ClampedArray([1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255]);
    const rows = filteredRows({ data, width: 2, height: 2 });
    expect([...rows]).toEqual([0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12]);
    const deflater = startDeflate();
    await deflater.write(rows);
    const file = pngFile(2, 2, await deflater.finish());
    const view = new DataView(file.buffer);
    expect([...file.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    const chunks: string[] = [];
    for (let at = 8; at < file.length; ) {
      const length = view.getUint32(at);
      const type = new TextDecoder().decode(file.subarray(at + 4, at + 8));
      expect(view.getUint32(at + 8 + length)).toBe(crc32([file.subarray(at + 4, at + 8 + length)]));
      if (type === 'IHDR') expect([...file.subarray(at + 8, at + 8 + length)]).toEqual([0, 0, 0, 2, 0, 0, 0, 2, 8, 2, 0, 0, 0]);
      if (type === 'IDAT') expect([...inflateSync(file.subarray(at + 8, at + 8 + length))]).toEqual([...rows]);
      chunks.push(type);
      at += 12 + length;
    }
    expect(chunks).toEqual(['IHDR', 'IDAT', 'IEND']);
  });
});

describe('pictureSlices', () => {
  /** Nodes `height` tall with `gap` between them, from `top` down. */
  const column = (count: number, height: number, gap: number, top = 42): BlockBox[] =>
    Array.from({ length: count }, (_, index) => ({ top: top + index * (height + gap), bottom: top + index * (height + gap) + height }));

  it.each<[string, BlockBox[], number, number]>([
    ['even nodes with gaps', column(100, 27.3, 13.5), 4_200, 400],
    ['nodes that touch, some edges on whole pixels', column(60, 20.4, 0), 1_400, 300],
    ['one node taller than a slice', [{ top: 42, bottom: 2_000 }, ...column(5, 30, 10, 2_010)], 2_300, 500],
    ['a node whose descendants hang below the next one', [{ top: 42, bottom: 900 }, { top: 300, bottom: 350 }, { top: 910, bottom: 950 }], 1_060, 100],
  ])('%s: contiguous from 0 to the height, cut on whole pixels in gaps only, each but the last at least the target', (_case, blocks, height, target) => {
    const slices = pictureSlices(blocks, height, target);
    expect(slices[0]).toMatchObject({ first: 0, top: 0 });
    expect(slices.at(-1)).toMatchObject({ end: blocks.length, bottom: height });
    for (const [index, slice] of slices.entries()) {
      if (index > 0) expect(slice).toMatchObject({ first: slices[index - 1]!.end, top: slices[index - 1]!.bottom });
      expect(Number.isInteger(slice.top)).toBe(true);
      if (index < slices.length - 1) expect(slice.bottom - slice.top).toBeGreaterThanOrEqual(target);
      // Every node lies wholly inside its own slice.
      for (const box of blocks.slice(slice.first, slice.end)) {
        expect(box.top).toBeGreaterThanOrEqual(slice.top);
        expect(box.bottom).toBeLessThanOrEqual(slice.bottom);
      }
    }
  });

  it('makes many slices of a long article and none where nodes leave no whole-pixel gap', () => {
    expect(pictureSlices(column(100, 27.3, 13.5), 4_200, 400).length).toBeGreaterThan(8);
    expect(pictureSlices(column(60, 20.37, 0), 1_400, 300)).toHaveLength(1);
    expect(pictureSlices([{ top: 0, bottom: 10.5 }, { top: 10.7, bottom: 20 }], 30, 5)).toHaveLength(1);
    expect(pictureSlices([], 152, 100)).toEqual([{ first: 0, end: 0, top: 0, bottom: 152 }]);
  });
});
