// The one configuration of the Markdown parser for the whole interface: GitHub-flavoured Markdown with
// single line breaks as line breaks, highlights, display and inline math, and diagram blocks. Every
// parse, top-level lexing and inline parse goes through this instance.
import { Lexer, Marked, type TokenizerAndRendererExtension, type Tokens } from 'marked';
import { escapeHtml } from './escapeHtml';
import { typesetFormula } from './math';
import { encodeSourceAttribute } from './sourceAttribute';

export interface HighlightToken {
  type: 'highlight';
  raw: string;
  text: string;
  tokens: Tokens.Generic[];
}

export interface MathToken {
  type: 'mathDisplay' | 'mathInline';
  raw: string;
  text: string;
}

const HIGHLIGHT = /^==([^\n]+?)==/;
const MATH_DISPLAY = /^\$\$([\s\S]*?)\$\$(?:[ \t]*\n|$)/;
const MATH_INLINE = /^\$([^\n$]+)\$/;

const highlight: TokenizerAndRendererExtension = {
  name: 'highlight',
  level: 'inline',
  start: (src) => indexOrNone(src.indexOf('==')),
  tokenizer(src) {
    const match = HIGHLIGHT.exec(src);
    if (!match) return undefined;
    return { type: 'highlight', raw: match[0], text: match[1]!, tokens: this.lexer.inlineTokens(match[1]!) };
  },
  renderer(token) {
    return `<mark>${this.parser.parseInline(token.tokens ?? [])}</mark>`;
  },
};

const paragraphRule = new Lexer({ gfm: true }).tokenizer.rules.block.paragraph;
const PARAGRAPH_HEAD = '^([^\\n]+';
if (!paragraphRule.source.startsWith(PARAGRAPH_HEAD) || !paragraphRule.source.endsWith(')')) {
  throw new Error('the parser\'s paragraph rule has an unexpected form');
}
// The lines after a paragraph's first line that the parser's own paragraph rule takes in.
const PARAGRAPH_CONTINUATION = new RegExp(paragraphRule.source.slice(PARAGRAPH_HEAD.length, -1), 'y');

/**
 * Where a "$$" directly after a line break ends the paragraph being read. The parser asks at every
 * paragraph with all the remaining text, so the search goes only as far as that paragraph can
 * reach: a hint beyond it would cut nothing, and searching the whole rest makes lexing quadratic.
 * The parser hands over its text without the paragraph's first character; that first line, short
 * by one character, still ends at the same line break.
 */
export function displayMathStart(src: string): number | undefined {
  const firstBreak = src.indexOf('\n');
  if (firstBreak < 0) return undefined;
  PARAGRAPH_CONTINUATION.lastIndex = firstBreak;
  PARAGRAPH_CONTINUATION.exec(src);
  const reach = Math.max(PARAGRAPH_CONTINUATION.lastIndex, firstBreak);
  const at = src.slice(0, reach + 1).indexOf('\n$$');
  return at < 0 ? undefined : at + 1;
}

const mathDisplay: TokenizerAndRendererExtension = {
  name: 'mathDisplay',
  level: 'block',
  start: displayMathStart,
  tokenizer(src) {
    const match = MATH_DISPLAY.exec(src);
    if (!match) return undefined;
    return { type: 'mathDisplay', raw: match[0], text: match[1]!.trim() };
  },
  renderer: (token) =>
    `<div class="quillbay-katex quillbay-katex-display" data-quillbay-type="math-display" data-quillbay-source="${encodeSourceAttribute(token.text)}">${typesetFormula(token.text, true)}</div>`,
};

const mathInline: TokenizerAndRendererExtension = {
  name: 'mathInline',
  level: 'inline',
  start: (src) => indexOrNone(src.indexOf('$')),
  tokenizer(src) {
    const match = MATH_INLINE.exec(src);
    if (!match) return undefined;
    return { type: 'mathInline', raw: match[0], text: match[1]!.trim() };
  },
  renderer: (token) =>
    `<span class="quillbay-katex quillbay-katex-inline" data-quillbay-type="math-inline" data-quillbay-source="${encodeSourceAttribute(token.text)}">${typesetFormula(token.text, false)}</span>`,
};

function indexOrNone(index: number): number | undefined {
  return index < 0 ? undefined : index;
}

/** A fence whose info string is exactly "mermaid" (case-sensitive, spaces around allowed). */
function isDiagramFence(token: Tokens.Code): boolean {
  return token.lang?.trim() === 'mermaid';
}

/** The program's own extensions, in the order they are registered. */
export const markdownExtensions = [highlight, mathDisplay, mathInline];

export const markdown = new Marked({
  gfm: true,
  breaks: true,
  extensions: markdownExtensions,
  renderer: {
    code(token) {
      if (!isDiagramFence(token)) return false;
      return `<div class="mermaid" data-quillbay-type="mermaid" data-quillbay-source="${encodeSourceAttribute(token.text)}">${escapeHtml(token.text)}</div>`;
    },
  },
});

/** The configuration's options, for a lexer of our own (block-level lexing without inline tokens). */
export const parserOptions = markdown.defaults;

/** The top-level tokens of a text, with their raw text, inline tokens and collected definitions. */
export function lexer(text: string) {
  return markdown.lexer(text);
}

/** HTML of inline Markdown, without the document's reference definitions. */
export function parseInline(text: string): string {
  return markdown.parseInline(text, { async: false });
}
