// The outline: the document's top-level headings with their text, depth, first line and the id the
// rendered page gives them.
import DOMPurify from 'dompurify';
import { Lexer, type Token, type Tokens } from 'marked';
import { lexTopLevel } from './blockLexer';
import { createHeadingIdCounter, HEADING_SELECTOR } from './headingIds';
import { markdown, parseInline, parserOptions } from './parser';
import { SANITIZE_CONFIG } from './render';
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

/** HTML of one top-level block as its page block shows it: with every definition of the document. */
function blockHtml(raw: string, links: Links): string {
  const lexer = new Lexer(parserOptions);
  Object.assign(lexer.tokens.links, links);
  return markdown.parser(lexer.lex(raw));
}

function sanitizedBody(html: string): HTMLElement {
  return new DOMParser().parseFromString(DOMPurify.sanitize(html, SANITIZE_CONFIG), 'text/html').body;
}

function textsIn(root: Element): string[] {
  return Array.from(root.querySelectorAll(HEADING_SELECTOR), (heading) => heading.textContent ?? '');
}

/**
 * The text contents of the headings of each segment, sanitised as the page's blocks are. Segments
 * the parser wrote from Markdown alone are balanced HTML and share one pass; a segment that holds
 * raw HTML of the document is read alone, as its block is on the page.
 */
function headingTextsOf(segments: { html: string; isolated: boolean }[]): string[][] {
  const shared = segments.filter((segment) => !segment.isolated);
  const sharedTexts = shared.length === 0 ? [] : Array.from(sanitizedBody(shared.map((s) => `<div>${s.html}</div>`).join('')).children, textsIn);
  let next = 0;
  return segments.map((segment) => (segment.isolated ? textsIn(sanitizedBody(segment.html)) : sharedTexts[next++] ?? []));
}

/** A heading's plain text: formulas as their source, shown once. */
function plainText(inline: string): string {
  const fragment = new DOMParser().parseFromString(DOMPurify.sanitize(parseInline(inline)), 'text/html').body;
  fragment.querySelectorAll('[data-quillbay-type^="math"]').forEach((formula) => {
    formula.replaceWith(decodeSourceAttribute(formula.getAttribute('data-quillbay-source') ?? ''));
  });
  return fragment.textContent ?? '';
}

/**
 * The top-level headings of a Markdown text. Ids are counted over every heading of the rendered
 * page (in lists, quotes and raw HTML too), reading only the blocks that can hold one; formulas in
 * those blocks are typeset when the formula engine is loaded.
 */
export function extractOutline(text: string): OutlineItem[] {
  const { text: normalized, tokens, offsets } = lexTopLevel(text);
  const links = linksOf(tokens);

  const segments: { token: Token; line: number; html: string; isolated: boolean }[] = [];
  let line = 0;
  let lineCountedTo = 0;
  tokens.forEach((token, index) => {
    const start = offsets[index]!;
    for (let at = normalized.indexOf('\n', lineCountedTo); at >= 0 && at < start; at = normalized.indexOf('\n', at + 1)) line++;
    lineCountedTo = start;
    const isolated = token.raw.includes('<');
    if (isolated || holdsHeading([token])) segments.push({ token, line, html: blockHtml(token.raw, links), isolated });
  });

  const idFor = createHeadingIdCounter();
  const items: OutlineItem[] = [];
  let headingNumber = 0;
  headingTextsOf(segments).forEach((texts, index) => {
    const { token, line: headingLine } = segments[index]!;
    texts.forEach((headingText, position) => {
      const id = idFor(headingText, headingNumber++);
      if (position !== 0 || token.type !== 'heading') return;
      const heading = token as Tokens.Heading;
      items.push({ id, text: plainText(heading.text), level: heading.depth, line: headingLine });
    });
  });
  return items;
}
