export type Layout = 'edit' | 'split' | 'preview';
export type Theme = 'system' | 'light' | 'dark';
export type Locale = 'zh-CN' | 'en-US';

/** The user's settings; each member is stored as one row of the settings table. */
export interface Settings {
  layout: Layout;
  theme: Theme;
  locale: Locale;
  /** Percent of the editing area's width given to the source editor. */
  splitRatio: number;
  syncScroll: boolean;
  /** The welcome document has been shown in an earlier run. */
  welcomeShown: boolean;
  /** Reading and source font size in pixels. */
  fontSize: number;
  /** Width of the reading column in pixels. */
  readingWidth: number;
  /** The folder the folder panel shows; "" for none. */
  folderPath: string;
}

export const defaultSettings: Readonly<Settings> = Object.freeze({
  layout: 'split',
  theme: 'system',
  locale: 'zh-CN',
  splitRatio: 50,
  syncScroll: true,
  welcomeShown: false,
  fontSize: 15,
  readingWidth: 860,
  folderPath: '',
});

export const SPLIT_RATIO_RANGE = { min: 30, max: 70 } as const;
export const FONT_SIZE_RANGE = { min: 12, max: 24 } as const;
export const READING_WIDTH_RANGE = { min: 600, max: 1200 } as const;

/** The greater of `min` and the lesser of `max` and the value; fractions stay. */
export function clamp(value: number, range: { readonly min: number; readonly max: number }): number {
  return Math.max(range.min, Math.min(range.max, value));
}
