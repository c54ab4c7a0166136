// A PNG written row band by row band, so that a picture taller than any one canvas can hold is still
// one image at full resolution. The same filtered, deflated rows are the pages of the image PDF.

/** The pixels of one band: RGBA, four bytes a pixel, rows top to bottom (a canvas's image data). */
export interface BandPixels {
  data: Uint8ClampedArray;
  width: number;
  height: number;
}

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
/** One IDAT chunk's most bytes; a PNG chunk's length field holds at most 2^31 - 1. */
const MAX_CHUNK = 1 << 30;

/**
 * The band's rows as RGB, each led by the filter byte 0 (none): what a PNG's IDAT and a PDF image with
 * the PNG predictors both compress. The picture is drawn on white, so the alpha channel is dropped.
 */
export function filteredRows({ data, width, height }: BandPixels): Uint8Array<ArrayBuffer> {
  const rowBytes = 1 + width * 3;
  const rows = new Uint8Array(rowBytes * height);
  let source = 0;
  for (let row = 0; row < height; row++) {
    let target = row * rowBytes + 1;
    for (let column = 0; column < width; column++) {
      rows[target] = data[source]!;
      rows[target + 1] = data[source + 1]!;
      rows[target + 2] = data[source + 2]!;
      target += 3;
      source += 4;
    }
  }
  return rows;
}

/** A zlib stream fed piece by piece; the browser compresses, so no byte of it is encoded in script. */
export interface Deflater {
  write(bytes: Uint8Array<ArrayBuffer>): Promise<void>;
  finish(): Promise<Uint8Array<ArrayBuffer>>;
}

export function startDeflate(): Deflater {
  const stream = new CompressionStream('deflate');
  const writer = stream.writable.getWriter();
  // Read while writing: the stream holds back its writer until its output is taken.
  const output = new Response(stream.readable).arrayBuffer();
  return {
    write: (bytes) => writer.write(bytes),
    async finish() {
      await writer.close();
      return new Uint8Array(await output);
    },
  };
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

/** The CRC-32 of a PNG chunk's type and data. */
export function crc32(parts: readonly Uint8Array[]): number {
  let crc = 0xffffffff;
  for (const part of parts) {
    for (let i = 0; i < part.length; i++) crc = CRC_TABLE[(crc ^ part[i]!) & 0xff]! ^ (crc >>> 8);
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function uint32(value: number): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(4);
  new DataView(bytes.buffer).setUint32(0, value);
  return bytes;
}

function chunk(type: string, data: Uint8Array): Uint8Array[] {
  const typeBytes = new TextEncoder().encode(type);
  return [uint32(data.length), typeBytes, data, uint32(crc32([typeBytes, data]))];
}

/** The PNG file of an 8-bit RGB image of `width` × `height` whose deflated filtered rows are `idat`. */
export function pngFile(width: number, height: number, idat: Uint8Array): Uint8Array<ArrayBuffer> {
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB, deflate, adaptive filtering, no interlace
  const parts: Uint8Array[] = [new Uint8Array(SIGNATURE), ...chunk('IHDR', header)];
  for (let offset = 0; offset < idat.length || offset === 0; offset += MAX_CHUNK) {
    parts.push(...chunk('IDAT', idat.subarray(offset, offset + MAX_CHUNK)));
  }
  parts.push(...chunk('IEND', new Uint8Array(0)));
  const file = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    file.set(part, at);
    at += part.length;
  }
  return file;
}
