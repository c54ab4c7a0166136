// How tall a block of the preview is before it has ever been shown: an estimate from its source,
// by the kind of block and its lines. A block that was shown keeps the height it was measured at;
// the estimate only has to keep the scrollbar and the scroll mapping near the truth.

/** The page's text metrics, in px and characters. */
export interface TextMetrics {
  /** The height of one line of body text. */
  lineHeight: number;
  /** About how many characters of body text one line holds. */
  charsPerLine: number;
}

export type BlockKind = 'blank' | 'heading' | 'code' | 'diagram' | 'formula' | 'table' | 'list' | 'quote' | 'rule' | 'image' | 'paragraph';

const FENCE = /^ {0,3}(`{3,}|~{3,})\s*([\w-]*)/;
const HEADING = /^ {0,3}#{1,6}(?:\s|$)/;
const SETEXT = /^[^\n]+\n {0,3}(?:=+|-+)[ \t]*(?:\n|$)/;
const RULE = /^ {0,3}(?:(?:\*[ \t]*){3,}|(?:-[ \t]*){3,}|(?:_[ \t]*){3,})$/;
const LIST_ITEM = /^ {0,3}(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/;
const IMAGE_LINE = /^ {0,3}!\[[^\]]*\]\([^)]*\)\s*$/;
const TABLE_ROW = /^ {0,3}\|/;

/** The kind of a block from its first lines. */
export function blockKind(source: string): BlockKind {
  const text = source.replace(/^\s*\n/, '');
  const first = text.slice(0, text.indexOf('\n') < 0 ? text.length : text.indexOf('\n'));
  if (first.trim() === '') return 'blank';
  const fence = FENCE.exec(first);
  if (fence) return fence[2] === 'mermaid' ? 'diagram' : 'code';
  if (first.trim().startsWith('$$')) return 'formula';
  if (HEADING.test(first) || SETEXT.test(text)) return 'heading';
  if (RULE.test(first)) return 'rule';
  if (TABLE_ROW.test(first)) return 'table';
  if (LIST_ITEM.test(first)) return 'list';
  if (first.trimStart().startsWith('>')) return 'quote';
  if (IMAGE_LINE.test(first)) return 'image';
  return 'paragraph';
}

const WIDE = /[\u1100-\u115f\u2e80-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60\uffe0-\uffe6]/g;

/** How many lines a text line wraps to: a wide (CJK) character takes about two narrow ones. */
function wrappedLines(line: string, charsPerLine: number): number {
  const width = line.length + (line.match(WIDE)?.length ?? 0);
  return Math.max(1, Math.ceil(width / Math.max(1, charsPerLine)));
}

const contentLines = (source: string) => source.replace(/\n\s*$/, '').split('\n');

// Heights in lines of body text, from the page's stylesheet: the margins between blocks, a
// heading's larger type, code's padding, a diagram's and an image's usual drawing.
const BLOCK_GAP = 0.5;
const DIAGRAM_LINES = 10;
const IMAGE_LINES = 10;

/** The estimated height of a block in px, never less than one line. */
export function estimateHeight(source: string, { lineHeight, charsPerLine }: TextMetrics): number {
  const lines = contentLines(source);
  const wrapped = (texts: string[]) => texts.reduce((sum, line) => sum + wrappedLines(line, charsPerLine), 0);
  let inLines: number;
  switch (blockKind(source)) {
    case 'blank':
      return 0;
    case 'heading':
      inLines = 1.4 * wrapped(lines.slice(0, 1)) + 1.2;
      break;
    case 'code':
      // One line a code line (they scroll rather than wrap), padding and the fences left out.
      inLines = 0.85 * Math.max(1, lines.length - 2) + 1.2 + BLOCK_GAP;
      break;
    case 'diagram':
      inLines = DIAGRAM_LINES;
      break;
    case 'formula':
      inLines = Math.max(2, lines.length - 1) + BLOCK_GAP;
      break;
    case 'table':
      // The delimiter row shows no row; each row a line with the cells' padding.
      inLines = Math.max(1, lines.length - 1) * 1.35 + BLOCK_GAP;
      break;
    case 'image':
      inLines = IMAGE_LINES;
      break;
    case 'rule':
      inLines = 2.5;
      break;
    default:
      inLines = wrapped(lines) + BLOCK_GAP;
  }
  return Math.round(Math.max(1, inLines) * lineHeight);
}
