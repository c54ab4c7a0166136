// Top-level lexing for blocks and the outline: block level only (inline tokens are not needed to
// cut a document into blocks), and after an edit only the region the edit can change.
import { Lexer, type Token } from 'marked';
import { normalizeLineBreaks } from './lineBreaks';
import { parserOptions } from './parser';

/** The top-level tokens of a text with LF line breaks, each with its offset into that text. */
export interface TopLevelLex {
  text: string;
  tokens: Token[];
  /** offsets[i] is where token i begins; offsets[tokens.length] is the text's length. */
  offsets: number[];
}

function lexWhole(text: string): Token[] {
  return new Lexer(parserOptions).blockTokens(text);
}

/**
 * Offsets from the running sum of the raw lengths. The raw texts themselves are not trusted to
 * spell the text (the parser may write a last line of white space as a bare line break), but their
 * lengths are; the text the tokens leave over is counted to the last token.
 */
function offsetsOf(tokens: Token[], start: number, end: number): number[] {
  const offsets = [start];
  let at = start;
  for (const token of tokens) {
    at += token.raw.length;
    offsets.push(at);
  }
  if (tokens.length > 0) offsets[tokens.length] = end;
  return offsets;
}

// A token whose end can depend on what follows the blank lines after it: a list or indented code
// (an indented line continues them), and the constructs that, left open, run to the end of the
// text, blank lines and all (a fence; raw HTML that only its closing marker ends).
const OPEN_ENDED_HTML = /^ {0,3}<(?:script|pre|style|textarea|!--|\?|![A-Za-z]|!\[CDATA\[)/i;

function reachesPastBlankLines(token: Token | undefined): boolean {
  if (!token) return false;
  return token.type === 'list' || token.type === 'code' || (token.type === 'html' && OPEN_ENDED_HTML.test(token.raw));
}

/**
 * Whether lexing may begin afresh at token `index`: the tokens before it end for good whatever
 * follows. That holds at the start, and after blank lines (a token of their own) that follow a
 * token which blank lines end, when the first line of the token is not touched by the edit.
 */
function cleanStart(lex: TopLevelLex, index: number, changeStart: number): boolean {
  if (index === 0) return true;
  if (lex.tokens[index - 1]?.type !== 'space' || reachesPastBlankLines(lex.tokens[index - 2])) return false;
  const firstLineEnd = lex.text.indexOf('\n', lex.offsets[index]!);
  return firstLineEnd >= 0 && firstLineEnd < changeStart;
}

function commonPrefixLength(a: string, b: string): number {
  const limit = Math.min(a.length, b.length);
  const CHUNK = 2048;
  let at = 0;
  while (at + CHUNK <= limit && a.slice(at, at + CHUNK) === b.slice(at, at + CHUNK)) at += CHUNK;
  while (at < limit && a.charCodeAt(at) === b.charCodeAt(at)) at++;
  return at;
}

function commonSuffixLength(a: string, b: string, limit: number): number {
  const CHUNK = 2048;
  let length = 0;
  while (length + CHUNK <= limit && a.slice(a.length - length - CHUNK, a.length - length) === b.slice(b.length - length - CHUNK, b.length - length)) {
    length += CHUNK;
  }
  while (length < limit && a.charCodeAt(a.length - length - 1) === b.charCodeAt(b.length - length - 1)) length++;
  return length;
}

/** The first token index at or after `from` that begins at or after `offset`. */
function firstTokenFrom(offsets: number[], offset: number, from: number): number {
  let low = from;
  let high = offsets.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets[middle]! < offset) low = middle + 1;
    else high = middle;
  }
  return low;
}

const LINE_START_MATH = /(?:^|\n)\$\$/g;

/**
 * The first "$$" at a line start, from `from` on, that no display formula begins or holds, or -1.
 * Such a "$$" opened no formula only because no closing "$$" followed it in the text lexed: text
 * added after it, however far, can still close it.
 */
function firstLooseOpener(lex: TopLevelLex, from: number): number {
  LINE_START_MATH.lastIndex = from;
  for (let match = LINE_START_MATH.exec(lex.text); match; match = LINE_START_MATH.exec(lex.text)) {
    const at = match.index + match[0].length - 2;
    const token = firstTokenFrom(lex.offsets, at + 1, 0) - 1;
    if (lex.tokens[token]?.type !== 'mathDisplay') return at;
  }
  return -1;
}

const RESYNC_TRIES = 4;

/**
 * Lexes `text` again after the edit that turned `previous.text` into it: the tokens before the edit
 * and after it are taken over, and only a window around the edit is lexed. The window ends where
 * the edit can no longer reach: after blank lines that stand at an unchanged token boundary and
 * follow a token that blank lines end. Gives null when no such window is found.
 */
function relex(previous: TopLevelLex, text: string): TopLevelLex | null {
  const old = previous.text;
  const prefix = commonPrefixLength(old, text);
  const suffix = commonSuffixLength(old, text, Math.min(old.length, text.length) - prefix);
  const shift = text.length - old.length;
  const count = previous.tokens.length;

  const looseOpener = firstLooseOpener(previous, 0);
  const changeStart = looseOpener >= 0 ? Math.min(looseOpener, prefix) : prefix;
  let start = Math.max(0, firstTokenFrom(previous.offsets, changeStart + 1, 0) - 1);
  while (!cleanStart(previous, start, changeStart)) start--;
  const windowStart = previous.offsets[start]!;

  // Candidate window ends: token boundaries in the untouched tail, right after blank lines.
  let end = firstTokenFrom(previous.offsets, old.length - suffix, start + 1);
  for (let tries = 0; tries < RESYNC_TRIES && end <= count; end++) {
    if (end < count && previous.tokens[end - 1]?.type !== 'space') continue;
    tries++;
    const windowEnd = end === count ? text.length : previous.offsets[end]! + shift;
    const windowText = text.slice(windowStart, windowEnd);
    const window = lexInWindows(windowText).tokens;
    if (end < count && !closesForGood(windowText, window)) continue;
    const tokens = [...previous.tokens.slice(0, start), ...window, ...previous.tokens.slice(end)];
    const offsets = [
      ...previous.offsets.slice(0, start),
      ...offsetsOf(window, windowStart, windowEnd).slice(0, window.length),
      ...previous.offsets.slice(end).map((offset) => offset + shift),
    ];
    return { text, tokens, offsets };
  }
  return null;
}

/**
 * Whether nothing after the window can change the window's tokens: it ends with whole blank lines
 * after a token that they end. Raw HTML does not count: its rule also ends at the end of the text, so at
 * the window's end it may have stopped only because the window did.
 */
function closesForGood(text: string, tokens: Token[]): boolean {
  const last = tokens.at(-2);
  if (tokens.at(-1)?.type !== 'space' || !text.endsWith('\n')) return false;
  if (reachesPastBlankLines(last) || last?.type === 'html') return false;
  return firstLooseOpener({ text, tokens, offsets: offsetsOf(tokens, 0, text.length) }, 0) < 0;
}

const BLANK_LINES = /\n(?:[ \t]*\n)+/g;

/** The start of the first line after the first run of blank lines at or after `from`, or the end. */
function afterBlankLines(text: string, from: number): number {
  BLANK_LINES.lastIndex = from;
  const match = BLANK_LINES.exec(text);
  if (!match) return text.length;
  const end = match.index + match[0].length;
  // White space left without a line break after it belongs to the same blank lines.
  return text.indexOf('\n', end) < 0 && /^[ \t]*$/.test(text.slice(end)) ? text.length : end;
}

// Each block's rules scan to the window's end in WebKit, so small windows lex fastest there: a 1 MB
// text takes about 1 s in windows of 512 characters against 3.3 s in windows of 8192.
const WINDOW_CHARS = 512;

/**
 * The whole text lexed window by window, each window ending after blank lines where nothing
 * after it can change its tokens (a window that does not close for good grows), so the tokens are
 * those of one lex. One lex of a long text is slow in some engines: WebKit's regular expressions
 * fail an anchored rule only after scanning the rest of the text, at every block.
 */
export function lexInWindows(text: string, windowChars = WINDOW_CHARS): TopLevelLex {
  const tokens: Token[] = [];
  const offsets: number[] = [];
  for (let start = 0; start < text.length; ) {
    for (let size = windowChars; ; size *= 2) {
      const end = afterBlankLines(text, start + size);
      const windowText = text.slice(start, end);
      const window = lexWhole(windowText);
      if (end < text.length && !closesForGood(windowText, window)) continue;
      tokens.push(...window);
      offsets.push(...offsetsOf(window, start, end).slice(0, window.length));
      start = end;
      break;
    }
  }
  offsets.push(text.length);
  return { text, tokens, offsets };
}

// The lexes of the last few texts, newest first: switching between open documents finds each one's
// tokens again, and the newest is the one the next edit starts from.
const KEPT_LEXES = 4;
const recentLexes: TopLevelLex[] = [];

/**
 * The top-level tokens of the text, line breaks read as LF. The last results are kept, so that the
 * next text, normally the same document after one edit, is lexed only around the edit; the tokens
 * are exactly those of a full lex.
 */
export function lexTopLevel(text: string): TopLevelLex {
  const normalized = normalizeLineBreaks(text);
  const kept = recentLexes.findIndex((lex) => lex.text.length === normalized.length && lex.text === normalized);
  if (kept >= 0) {
    const [lex] = recentLexes.splice(kept, 1);
    recentLexes.unshift(lex!);
    return lex!;
  }
  const previous = recentLexes[0];
  const relexed = previous && previous.text.length > 0 && normalized.length > 0 ? relex(previous, normalized) : null;
  // An edited text takes the place of the text it was lexed from: only other documents stay kept.
  if (relexed) recentLexes.shift();
  recentLexes.unshift(relexed ?? lexInWindows(normalized));
  recentLexes.length = Math.min(recentLexes.length, KEPT_LEXES);
  return recentLexes[0]!;
}

/** For the tests: the whole text lexed afresh in one piece, without the kept result. */
export function lexTopLevelAfresh(text: string): TopLevelLex {
  const normalized = normalizeLineBreaks(text);
  const tokens = lexWhole(normalized);
  return { text: normalized, tokens, offsets: offsetsOf(tokens, 0, normalized.length) };
}
