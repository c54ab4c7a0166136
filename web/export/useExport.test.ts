// The export flow against the fake bridge: the article, its picture and printing are faked and can be
// held, the templates, the PNG and PDF writers and the save through the file service are the real ones.
import { inflateSync } from 'node:zlib';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { saveExportFile } from '../files/fileService';
import { settle } from '../tests/fakeBridge';
import { bridge, openWorkspace, useFakeWorkspace } from '../tests/workspaceFixture';
import type { ArticlePicture } from './articlePicture';
import { exportTitle } from './exportFormats';
import { renderExportDocument } from './exportPage';
import type { Band } from './pictureBands';
import { printHtml } from './print';
import { useExport } from './useExport';

vi.mock('../files/fileService', async (importOriginal) => {
  const real = await importOriginal<typeof import('../files/fileService')>();
  return { ...real, saveExportFile: vi.fn(real.saveExportFile) };
});
vi.mock('./exportPage', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./exportPage')>()),
  renderExportDocument: vi.fn(),
}));
// The article's scroll size as the picture's layout finds it; its width is 900.
vi.mock('./articleLayout', () => ({
  layOutArticle: vi.fn(async () => ({ nodes: [], boxes: [], scrollWidth: 900, scrollHeight: articleHeight })),
}));
vi.mock('./print', () => ({ printHtml: vi.fn() }));
vi.mock('./articlePicture', () => ({
  PICTURE_FAILURE: '预览图片生成失败',
  renderArticlePicture: vi.fn((_article: HTMLElement, size: { width: number; height: number }) => ({ size })),
  releasePicture: vi.fn(),
  // White pixels, the band's first row red, so that every page and band is seen to be drawn.
  drawBand: vi.fn((picture: ArticlePicture, band: Band) => {
    const width = picture.size.width * 2;
    const data = new Uint8ClampedArray(width * band.rows * 4).fill(255);
    for (let x = 0; x < width; x++) data.set([255, 0, 0, 255], x * 4);
    return { data, width, height: band.rows };
  }),
}));

useFakeWorkspace();

const renderArticle = vi.mocked(renderExportDocument);
const print = vi.mocked(printHtml);
const save = vi.mocked(saveExportFile);
/** The article's CSS height. */
let articleHeight: number;

/** Pictures are encoded in script here: a loaded machine takes its time. */
const PICTURE_TIMEOUT = 30_000;

beforeEach(() => {
  articleHeight = 1000;
  save.mockClear();
  print.mockReset().mockResolvedValue(undefined);
  renderArticle.mockReset().mockImplementation(async (markdown) => {
    const article = document.createElement('article');
    article.className = 'markdown-body export-document';
    article.innerHTML = `<p>${markdown}</p>`;
    return article;
  });
  bridge.disk.addFolder('/out');
});

async function started(files: Record<string, string> = { '/d/a.b.md': '# A' }) {
  const workspace = await openWorkspace(files, (messages) => useExport({ messages }));
  workspace.exportDialogShown.value = true;
  return workspace;
}

/** The save dialog answers `chosen` (null: cancelled) for the next export. */
function answerSave(chosen: string | null): void {
  bridge.queueAnswer('plugin:dialog|save', chosen);
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((settleIt) => (resolve = settleIt));
  return { promise, resolve };
}

/** The PNG's size from its header, and its rows inflated. */
function readPng(bytes: Uint8Array) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const idat: Uint8Array[] = [];
  for (let at = 8; at < bytes.length; ) {
    const length = view.getUint32(at);
    const type = new TextDecoder().decode(bytes.subarray(at + 4, at + 8));
    if (type === 'IDAT') idat.push(bytes.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  return { width: view.getUint32(16), height: view.getUint32(20), rows: inflateSync(Buffer.concat(idat)) };
}

function pdfPages(bytes: Uint8Array): { pages: number; imageSizes: string[] } {
  const text = new TextDecoder('latin1').decode(bytes);
  return {
    pages: text.match(/\/Type \/Page\b(?!s)/g)?.length ?? 0,
    imageSizes: [...text.matchAll(/\/Width (\d+)\s*\/Height (\d+)/g)].map((match) => `${match[1]}x${match[2]}`),
  };
}

describe('exportTitle', () => {
  it.each([
    ['a.b.md', 'a.b'],
    ['notes', 'notes'],
    ['.md', '未命名文档'],
    ['', '未命名文档'],
    ['未命名文档.md', '未命名文档'],
    ['archive.tar.', 'archive.tar.'],
  ])('%j gives %j', (filename, title) => {
    expect(exportTitle(filename)).toBe(title);
  });
});

describe('exportDocument', () => {
  it.each([
    ['html', 'a.b.html', 'html', 'text/html'],
    ['doc', 'a.b.doc', 'doc', 'application/msword'],
    ['md', 'a.b.md', 'md', 'text/markdown'],
  ] as const)('%s hands a text to the save: %s, %s, %s', async (format, name, extension, mimeType) => {
    const flow = await started();
    flow.exportFormat.value = format;
    answerSave(`/out/${name}`);
    await flow.exportDocument();
    expect(save).toHaveBeenCalledExactlyOnceWith(expect.any(String), name, extension, mimeType);
    const written = bridge.disk.text(`/out/${name}`)!;
    if (format === 'md') expect(written).toBe('# A');
    if (format === 'html') expect(written).toMatch(/^<!doctype html>.*<title>a\.b\.md<\/title>.*<main class="markdown-body"><p># A<\/p><\/main>/);
    if (format === 'doc') expect(written).toMatch(/^<html xmlns:w="urn:schemas-microsoft-com:office:word">.*<p># A<\/p>/);
    expect(flow.messages.success).toHaveBeenCalledExactlyOnceWith('导出完成');
    expect(flow.messages.error).not.toHaveBeenCalled();
    expect(flow.exportDialogShown.value).toBe(false);
    expect(flow.exporting.value).toBe(false);
  });

  it('untitled tabs export as 未命名文档', async () => {
    const flow = await started({});
    flow.editor.newDocument();
    answerSave('/out/x');
    await flow.exportDocument();
    expect(save.mock.calls[0]!.slice(1)).toEqual(['未命名文档.html', 'html', 'text/html']);
  });

  it('png writes one PNG of twice the preset size, white below a short text', async () => {
    const flow = await started();
    flow.exportFormat.value = 'png';
    flow.exportRatio.value = '9:16';
    answerSave('/out/a.b.png');
    await flow.exportDocument();
    expect(save).toHaveBeenCalledExactlyOnceWith(expect.any(Uint8Array), 'a.b.png', 'png', 'image/png');
    const png = readPng(bridge.disk.bytes('/out/a.b.png')!);
    expect([png.width, png.height]).toEqual([2160, 3840]);
    expect(png.rows.length).toBe(3840 * (1 + 2160 * 3));
    expect(flow.messages.success).toHaveBeenCalledWith('导出完成');
  }, PICTURE_TIMEOUT);

  it('png at auto is the article twice over, past one band, every row present', async () => {
    articleHeight = 4_200;
    const flow = await started();
    flow.exportFormat.value = 'png';
    answerSave('/out/a.b.png');
    await flow.exportDocument();
    const png = readPng(bridge.disk.bytes('/out/a.b.png')!);
    expect([png.width, png.height]).toEqual([1800, 8400]);
    const rowBytes = 1 + 1800 * 3;
    expect(png.rows.length).toBe(8400 * rowBytes);
    // Each band begins with a red row: the bands follow one another without a gap or overlap.
    const redRows = [];
    for (let row = 0; row < 8400; row++) if (png.rows[row * rowBytes + 2] === 0) redRows.push(row);
    expect(redRows).toEqual([0, 8192]);
  }, PICTURE_TIMEOUT);

  // A page holds 841.89 × 900 ÷ 595.28 = 1272.84 CSS rows, 2545.69 image rows: the bands are cut there.
  it.each([
    [1000, ['1800x2000']],
    [3000, ['1800x2546', '1800x2545', '1800x909']],
  ])('pdf of an article %i px tall: one A4 page per band %j', async (height, bands) => {
    const pages = bands.length;
    articleHeight = height;
    const flow = await started();
    flow.exportFormat.value = 'pdf';
    answerSave('/out/a.b.pdf');
    await flow.exportDocument();
    expect(save).toHaveBeenCalledExactlyOnceWith(expect.any(Uint8Array), 'a.b.pdf', 'pdf', 'application/pdf');
    const pdf = bridge.disk.bytes('/out/a.b.pdf')!;
    expect(new TextDecoder().decode(pdf.subarray(0, 5))).toBe('%PDF-');
    const found = pdfPages(pdf);
    expect(found.pages).toBe(pages);
    expect(found.imageSizes).toEqual(bands);
    const mediaBoxes = new TextDecoder('latin1').decode(pdf).match(/\/MediaBox \[[^\]]*\]/g)!;
    expect(mediaBoxes).toHaveLength(pages);
    for (const box of mediaBoxes) {
      const [, , width, height] = box.slice(11, -1).split(' ').map(Number);
      expect(width).toBeCloseTo(595.28, 6);
      expect(height).toBeCloseTo(841.89, 6);
    }
    // Compressed: a raw page picture alone would be 13.7 MB.
    expect(pdf.length).toBeLessThan(200_000 * pages);
  }, PICTURE_TIMEOUT);

  it('md writes the text even when rendering fails; every other format then fails with its text, dialog open', async () => {
    renderArticle.mockRejectedValue(new Error('无法读取导出图片：logo'));
    const flow = await started();
    for (const format of ['html', 'doc', 'pdf', 'png', 'print'] as const) {
      flow.exportFormat.value = format;
      await flow.exportDocument();
      expect(flow.messages.error).toHaveBeenLastCalledWith('导出失败：无法读取导出图片：logo');
      expect(flow.exportDialogShown.value).toBe(true);
      expect(flow.exporting.value).toBe(false);
    }
    expect(save).not.toHaveBeenCalled();
    flow.exportFormat.value = 'md';
    answerSave('/out/a.b.md');
    await flow.exportDocument();
    expect(bridge.disk.text('/out/a.b.md')).toBe('# A');
    expect(flow.messages.success).toHaveBeenCalledExactlyOnceWith('导出完成');
  });

  it('a failure that is no error object shows as text; a failed write shows its text', async () => {
    renderArticle.mockRejectedValueOnce('mermaid broke');
    const flow = await started();
    await flow.exportDocument();
    expect(flow.messages.error).toHaveBeenLastCalledWith('导出失败：mermaid broke');
    answerSave('/out/a.b.html');
    bridge.fail('plugin:fs|write_text_file', 'Permission denied');
    await flow.exportDocument();
    expect(flow.messages.error).toHaveBeenLastCalledWith('导出失败：Permission denied');
    expect(flow.exportDialogShown.value).toBe(true);
  });

  it('a picture that cannot be made fails with 预览图片生成失败 and writes nothing', async () => {
    const { drawBand } = await import('./articlePicture');
    vi.mocked(drawBand).mockImplementationOnce(() => {
      throw new Error('预览图片生成失败');
    });
    const flow = await started();
    for (const format of ['png', 'pdf'] as const) {
      flow.exportFormat.value = format;
      if (format === 'pdf') {
        const { renderArticlePicture } = await import('./articlePicture');
        vi.mocked(renderArticlePicture).mockImplementationOnce(() => {
          throw new Error('预览图片生成失败');
        });
      }
      await flow.exportDocument();
      expect(flow.messages.error).toHaveBeenLastCalledWith('导出失败：预览图片生成失败');
    }
    expect(save).not.toHaveBeenCalled();
  });

  it('takes the tab and format at the start; reads the ratio once the article is built; ignores a second press', async () => {
    const held = deferred<void>();
    renderArticle.mockImplementationOnce(async (markdown, path) => {
      await held.promise;
      return renderArticle.getMockImplementation()!(markdown, path);
    });
    renderArticle.mockClear();
    const flow = await started({ '/d/a.md': 'first', '/d/b.md': 'second' });
    flow.editor.activateDocument(flow.idOf('/d/a.md'));
    flow.exportFormat.value = 'png';
    const running = flow.exportDocument();
    await settle();
    expect(flow.exporting.value).toBe(true);
    await flow.exportDocument();
    flow.editor.activateDocument(flow.idOf('/d/b.md'));
    flow.exportFormat.value = 'html';
    flow.exportRatio.value = '16:9';
    answerSave('/out/a.png');
    held.resolve();
    await running;
    expect(renderArticle).toHaveBeenCalledExactlyOnceWith('first', '/d/a.md');
    expect(save).toHaveBeenCalledExactlyOnceWith(expect.any(Uint8Array), 'a.png', 'png', 'image/png');
    const png = readPng(bridge.disk.bytes('/out/a.png')!);
    expect([png.width, png.height]).toEqual([3200, 2000]);
  }, PICTURE_TIMEOUT);

  it('a cancelled save: no message, dialog open with its choices, no article, Export works again', async () => {
    const flow = await started();
    flow.exportFormat.value = 'png';
    flow.exportRatio.value = '4:5';
    answerSave(null);
    await flow.exportDocument();
    expect(flow.messages.success).not.toHaveBeenCalled();
    expect(flow.messages.error).not.toHaveBeenCalled();
    expect(flow.exportDialogShown.value).toBe(true);
    expect([flow.exportFormat.value, flow.exportRatio.value]).toEqual(['png', '4:5']);
    expect(flow.exporting.value).toBe(false);
    answerSave('/out/a.b.png');
    await flow.exportDocument();
    expect(flow.messages.success).toHaveBeenCalledOnce();
  }, PICTURE_TIMEOUT);

  it('a dialog closed and shown again mid-export closes on success', async () => {
    const flow = await started();
    bridge.hold('plugin:dialog|save');
    answerSave('/out/a.b.html');
    const running = flow.exportDocument();
    await settle();
    flow.exportDialogShown.value = false;
    flow.exportDialogShown.value = true;
    bridge.nextHeld().release();
    await running;
    expect(flow.exportDialogShown.value).toBe(false);
    expect(flow.messages.success).toHaveBeenCalledOnce();
  });

  it('print hands the standalone page to the printer and closes the dialog without a message', async () => {
    const flow = await started();
    flow.exportFormat.value = 'print';
    await flow.exportDocument();
    expect(print).toHaveBeenCalledOnce();
    expect(print.mock.calls[0]![0]).toMatch(/^<!doctype html>.*<title>a\.b\.md<\/title>.*<p># A<\/p>/);
    expect(flow.exportDialogShown.value).toBe(false);
    expect(flow.messages.success).not.toHaveBeenCalled();
    expect(save).not.toHaveBeenCalled();

    print.mockRejectedValueOnce(new Error('打印页面无法加载'));
    flow.exportDialogShown.value = true;
    await flow.exportDocument();
    expect(flow.messages.error).toHaveBeenCalledExactlyOnceWith('导出失败：打印页面无法加载');
    expect(flow.exportDialogShown.value).toBe(true);
  });
});
