// Escaping of page text written back as Markdown, so that the next render shows the same text and
// no new element: what the parser of this dialect would read as syntax gets a backslash. Each text
// node is escaped on its own, so "at a line start" means at the start of the node, which is where
// a line of converted Markdown can begin.

type Escape = [pattern: RegExp, replacement: string | ((match: string) => string)];

const backslashEach = (match: string) => match.replace(/[\s\S]/g, '\\$&');

const ANYWHERE: Escape[] = [
  [/\\/g, '\\\\'],
  [/[*`_[\]$~<]/g, '\\$&'],
  // A highlight needs a pair of "=".
  [/={2,}/g, backslashEach],
  // An "&" that would start a character reference.
  [/&(?=#[0-9]{1,7};|#[xX][0-9a-fA-F]{1,6};|[A-Za-z][A-Za-z0-9]{0,31};)/g, '\\&'],
];

// Markers that count only at a line start: list items, headings, quotes, a heading's underline.
const AT_LINE_START: Escape[] = [
  [/^[-+=>]/, '\\$&'],
  [/^(#{1,6})(?=[ \t]|$)/, '\\$1'],
  [/^(\d+)([.)])(?=[ \t]|$)/, '$1\\$2'],
];

// What the parser links without any brackets (its extended autolinks): a web address up to white
// space or "<", and an e-mail address. A backslash inside one would become part of its address.
const BARE_ADDRESS =
  /(?:https?:\/\/|ftp:\/\/|www\.)(?:[a-zA-Z0-9-]+\.?)+[^\s<]*|(?<![A-Za-z0-9._+-])[A-Za-z0-9._+-]+@[a-zA-Z0-9_-]+(?:\.[a-zA-Z0-9_-]*[a-zA-Z0-9])+(?![-_])/gi;

function applyEscapes(text: string, escapes: Escape[]): string {
  return escapes.reduce((escaped, [pattern, replacement]) => escaped.replace(pattern, replacement as string), text);
}

function escapePlain(text: string, atLineStart: boolean): string {
  const escaped = applyEscapes(text, ANYWHERE);
  return atLineStart ? applyEscapes(escaped, AT_LINE_START) : escaped;
}

/**
 * The Markdown that shows `text` as it is. Bare web and e-mail addresses stay as written, except
 * inside a link's text, where the parser links nothing and reads them as any other text.
 */
export function escapeMarkdownText(text: string, inLinkText = false): string {
  if (inLinkText) return escapePlain(text, true);
  let escaped = '';
  let from = 0;
  for (const address of text.matchAll(BARE_ADDRESS)) {
    escaped += escapePlain(text.slice(from, address.index), from === 0) + address[0];
    from = address.index + address[0].length;
  }
  return escaped + escapePlain(text.slice(from), from === 0);
}
