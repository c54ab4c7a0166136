// The outline: the document's top-level headings with their text, depth, first line and the id the
// rendered page gives them.
import DOMPurify from 'dompurify';
import { Lexer, type Token, type Tokens } from 'marked';
import { lexTopLevel } from './blockLexer';
import { mathEngineLoaded } from './math';
import { createHeadingIdCounter, HEADING_SELECTOR } from './headingIds';
import { markdown, parseInline, parserOptions } from './parser';
import { sanitizedRoots, tokenKinds, type Parsed } from './render';
import { decodeSourceAttribute } from './sourceAttribute';

/** One heading of a document, in text order. */
export interface OutlineItem {
  /** The heading's id on the rendered page. */
  id: string;
  /** The heading's plain text. */
  text: string;
  /** The heading's depth, 1 to 6. */
  level: number;
  /** 0-based number of the heading's first line in the text. */
  line: number;
}

type Links = Record<string, { href: string; title: string }>;

/** The first definition of every label, as the parser collects them. */
function linksOf(tokens: Token[]): Links {
  const links: Links = {};
  for (const token of tokens) {
    if (token.type === 'def' && !Object.hasOwn(links, (token as Tokens.Def).tag)) {
      const { tag, href, title } = token as Tokens.Def;
      links[tag] = { href, title };
    }
  }
  return links;
}

function holdsHeading(tokens: Token[] | undefined): boolean {
  return (tokens ?? []).some(
    (token) =>
      token.type === 'heading' ||
      holdsHeading((token as { tokens?: Token[] }).tokens) ||
      (token.type === 'list' && (token as Tokens.List).items.some((item) => holdsHeading(item.tokens))),
  );
}

/** One top-level block parsed as its page block is: with every definition of the document. */
function parseBlock(raw: string, links: Links): Parsed {
  const lexer = new Lexer(parserOptions);
  Object.assign(lexer.tokens.links, links);
  const tokens = lexer.lex(raw);
  return { html: markdown.parser(tokens), rawHtml: tokenKinds(tokens).rawHtml };
}

function headingTexts(root: Element): string[] {
  return Array.from(root.querySelectorAll(HEADING_SELECTOR), (heading) => heading.textContent ?? '');
}

/** The text of sanitised inline HTML: formulas as their source, shown once. */
function plainText(root: Element): string {
  root.querySelectorAll('[data-quillbay-type^="math"]').forEach((formula) => {
    formula.replaceWith(decodeSourceAttribute(formula.getAttribute('data-quillbay-source') ?? ''));
  });
  return root.textContent ?? '';
}

const sanitizedInline = (html: string) => new DOMParser().parseFromString(DOMPurify.sanitize(html), 'text/html').body;

/**
 * The plain texts of headings' inline Markdown, parsed without the document's definitions and
 * sanitised at the sanitiser's defaults. Texts without "<" give balanced HTML and share one pass.
 */
function plainTexts(inlines: string[]): string[] {
  const shared = sanitizedInline(inlines.map((inline) => (inline.includes('<') ? '' : `<div>${parseInline(inline)}</div>`)).join('')).children;
  let next = 0;
  return inlines.map((inline) => plainText(inline.includes('<') ? sanitizedInline(parseInline(inline)) : shared[next++]!));
}

/**
 * What the last outline parsed, by raw text: the heading texts of each block that holds headings,
 * and the plain text of each heading's inline Markdown. The outline is taken again at every change
 * of the text, and parsing and sanitising every heading of a long document costs tens of
 * milliseconds, while a change touches a block or two. The blocks' parses hold while the
 * document's definitions and the formula engine's presence stay the same.
 */
let lastParses = { key: '', headingTexts: new Map<string, string[]>(), plainTexts: new Map<string, string>() };

/** The value of every key, taken from `before` where it is there and computed in one call for the rest. */
function reusing<T>(keys: readonly string[], before: ReadonlyMap<string, T>, compute: (missing: string[]) => T[]): Map<string, T> {
  const values = new Map<string, T>();
  const missing = new Set<string>();
  for (const key of keys) {
    const known = before.get(key);
    if (known === undefined) missing.add(key);
    else values.set(key, known);
  }
  const computed = compute([...missing]);
  [...missing].forEach((key, index) => values.set(key, computed[index]!));
  return values;
}

/** A top-level block that holds headings: its token, its first line and its headings' ids in order. */
interface HeadingBlock {
  token: Token;
  line: number;
  ids: string[];
}

/**
 * The blocks of a text that hold headings. Ids are counted over every heading of the rendered
 * page (in lists, quotes and raw HTML too), reading only the blocks that can hold one; formulas in
 * those blocks are typeset when the formula engine is loaded.
 */
function headingBlocks(text: string): HeadingBlock[] {
  const { text: normalized, tokens, offsets } = lexTopLevel(text);
  const links = linksOf(tokens);

  const segments: { token: Token; line: number }[] = [];
  let line = 0;
  let lineCountedTo = 0;
  tokens.forEach((token, index) => {
    const start = offsets[index]!;
    for (let at = normalized.indexOf('\n', lineCountedTo); at >= 0 && at < start; at = normalized.indexOf('\n', at + 1)) line++;
    lineCountedTo = start;
    if (token.raw.includes('<') || holdsHeading([token])) segments.push({ token, line });
  });

  const key = `${mathEngineLoaded()} ${JSON.stringify(links)}`;
  const before = lastParses.key === key ? lastParses.headingTexts : new Map<string, string[]>();
  const textsByRaw = reusing(
    segments.map((segment) => segment.token.raw),
    before,
    (raws) => sanitizedRoots(raws.map((raw) => parseBlock(raw, links))).map(headingTexts),
  );
  lastParses = { key, headingTexts: textsByRaw, plainTexts: lastParses.plainTexts };

  const idFor = createHeadingIdCounter();
  let headingNumber = 0;
  return segments
    .map(({ token, line }) => ({
      token,
      line,
      ids: textsByRaw.get(token.raw)!.map((headingText) => idFor(headingText, headingNumber++)),
    }))
    .filter((block) => block.ids.length > 0);
}

/** The top-level headings of a Markdown text, each with the id the rendered page gives it. */
export function extractOutline(text: string): OutlineItem[] {
  const items: OutlineItem[] = [];
  const headingTokens: Tokens.Heading[] = [];
  for (const { token, line, ids } of headingBlocks(text)) {
    if (token.type !== 'heading') continue;
    const heading = token as Tokens.Heading;
    headingTokens.push(heading);
    items.push({ id: ids[0]!, text: '', level: heading.depth, line });
  }
  const inlines = headingTokens.map((heading) => heading.text);
  lastParses.plainTexts = reusing(inlines, lastParses.plainTexts, plainTexts);
  inlines.forEach((inline, index) => {
    items[index]!.text = lastParses.plainTexts.get(inline)!;
  });
  return items;
}

/**
 * The ids of the headings of every block that holds any, by the block's first line, in page order:
 * a block shown on its own gets the ids the whole page would give it.
 */
export function headingIdsByLine(text: string): Map<number, string[]> {
  return new Map(headingBlocks(text).map(({ line, ids }) => [line, ids]));
}
