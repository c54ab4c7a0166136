// The export formats and PNG size presets, in the dialog's order, and the names and sizes derived from them.

export type ExportFormat = 'html' | 'doc' | 'pdf' | 'print' | 'png' | 'md';

export interface ExportFormatEntry {
  value: ExportFormat;
  label: string;
}

/** The file an export writes: its extension and type; printing writes none. */
export interface ExportFile {
  extension: string;
  mimeType: string;
}

export const EXPORT_FORMATS: readonly ExportFormatEntry[] = [
  { value: 'html', label: 'HTML (.html)' },
  { value: 'doc', label: 'Word (.doc)' },
  { value: 'pdf', label: 'PDF（图片版）' },
  { value: 'print', label: '打印 / PDF（文字版）' },
  { value: 'png', label: '图片 (.png)' },
  { value: 'md', label: 'Markdown (.md)' },
];

export const EXPORT_FILES: Readonly<Record<Exclude<ExportFormat, 'print'>, ExportFile>> = {
  html: { extension: 'html', mimeType: 'text/html' },
  doc: { extension: 'doc', mimeType: 'application/msword' },
  pdf: { extension: 'pdf', mimeType: 'application/pdf' },
  png: { extension: 'png', mimeType: 'image/png' },
  md: { extension: 'md', mimeType: 'text/markdown' },
};

export type PngRatio = 'auto' | '9:16' | '4:5' | '3:4' | '1:1' | '16:9';

export interface PngRatioEntry {
  value: PngRatio;
  label: string;
  /** The picture's width and least height in CSS pixels; `auto` takes both from the article. */
  width: number | null;
  minHeight: number | null;
}

export const PNG_RATIOS: readonly PngRatioEntry[] = [
  { value: 'auto', label: '长图自适应', width: null, minHeight: null },
  { value: '9:16', label: '9:16 手机竖屏', width: 1080, minHeight: 1920 },
  { value: '4:5', label: '4:5 社交平台', width: 1080, minHeight: 1350 },
  { value: '3:4', label: '3:4 竖图', width: 1080, minHeight: 1440 },
  { value: '1:1', label: '1:1 方形', width: 1080, minHeight: 1080 },
  { value: '16:9', label: '16:9 横图', width: 1600, minHeight: 900 },
];

const UNTITLED = '未命名文档';
/** The export article's width in CSS pixels, where its text is laid out unless a picture asks for another. */
export const EXPORT_ARTICLE_WIDTH = 900;
/** The narrowest a picture of the article is, in CSS pixels. */
const MIN_PICTURE_WIDTH = 900;

/** The base of every default file name: the tab's name without its last extension. */
export function exportTitle(filename: string): string {
  return filename.replace(/\.[^.]+$/, '') || UNTITLED;
}

export interface PictureSize {
  width: number;
  height: number;
}

/**
 * The CSS size a picture of the article is drawn at: a preset's width and least height for `png`, else
 * the article's own height at 900 pixels or its scroll width, whichever is wider.
 */
export function pictureSize(ratio: PngRatio | null, article: { scrollWidth: number; scrollHeight: number }): PictureSize {
  const preset = PNG_RATIOS.find((entry) => entry.value === ratio);
  if (!preset || preset.width === null || preset.minHeight === null) {
    return { width: Math.max(MIN_PICTURE_WIDTH, article.scrollWidth), height: article.scrollHeight };
  }
  return { width: preset.width, height: Math.max(preset.minHeight, article.scrollHeight) };
}
