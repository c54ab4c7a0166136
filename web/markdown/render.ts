// Markdown to sanitised HTML: parse, sanitise, give headings their ids, resolve images one after
// another, and open links outside the page.
import DOMPurify from 'dompurify';
import type { Token } from 'marked';
import { resolveImageSrc } from '../files/imageAssets';
import { assignHeadingIds } from './headingIds';
import { loadMathEngine } from './math';
import { markdown } from './parser';

export { assignHeadingIds, headingSlug } from './headingIds';
export { decodeSourceAttribute, encodeSourceAttribute } from './sourceAttribute';

/**
 * The sanitiser's set-up for rendered Markdown. `style` and `form` go too: a `<style>` that is not
 * the first thing survives the defaults and can blank the whole window, and a form's button submits
 * to the page's own address, a reload that would lose every untitled tab's text.
 */
const SANITIZE_CONFIG = {
  ADD_ATTR: ['target', 'data-quillbay-type', 'data-quillbay-source'],
  FORBID_TAGS: ['style', 'form'],
};

const MATH_TYPES = new Set(['mathDisplay', 'mathInline']);

export interface Parsed {
  html: string;
  /** Whether raw HTML of the text went into `html`: only then can its tags be unbalanced. */
  rawHtml: boolean;
}

/** Whether the tokens hold a formula, and raw HTML. */
export function tokenKinds(tokens: Token[]): { formula: boolean; rawHtml: boolean } {
  const kinds = { formula: false, rawHtml: false };
  markdown.walkTokens(tokens, (token: Token) => {
    if (MATH_TYPES.has(token.type)) kinds.formula = true;
    else if (token.type === 'html') kinds.rawHtml = true;
  });
  return kinds;
}

/** Parses with the one configuration, loading the formula engine first when a formula needs it. */
async function parseEach(texts: string[]): Promise<Parsed[]> {
  const lexed = texts.map((text) => {
    const tokens = markdown.lexer(text);
    return { tokens, ...tokenKinds(tokens) };
  });
  if (lexed.some((text) => text.formula)) await loadMathEngine();
  return lexed.map(({ tokens, rawHtml }) => ({ html: markdown.parser(tokens), rawHtml }));
}

function sanitizedBody(html: string): HTMLElement {
  return new DOMParser().parseFromString(DOMPurify.sanitize(html, SANITIZE_CONFIG), 'text/html').body;
}

/**
 * One root per parsed text, sanitised. Texts without raw HTML give balanced HTML, so they share
 * one pass of the sanitiser and the DOM parser, each in a wrapper of its own; a text with raw HTML
 * is read alone, so that its tags cannot reach into its neighbours.
 */
export function sanitizedRoots(parsed: Parsed[]): HTMLElement[] {
  const shared = sanitizedBody(
    parsed.map((text) => (text.rawHtml ? '' : `<div>${text.html}</div>`)).join(''),
  ).children;
  let next = 0;
  return parsed.map((text) => (text.rawHtml ? sanitizedBody(text.html) : (shared[next++] as HTMLElement)));
}

/** Ids, resolved images and outside links for one rendered text. */
async function finish(root: HTMLElement, documentPath: string | null): Promise<string> {
  assignHeadingIds(root);
  for (const image of Array.from(root.querySelectorAll('img'))) {
    const reference = image.getAttribute('src') ?? '';
    image.setAttribute('data-quillbay-image', reference);
    image.setAttribute('src', await resolveImageSrc(documentPath, reference));
    image.setAttribute('loading', 'lazy');
  }
  for (const link of Array.from(root.querySelectorAll('a'))) {
    // An in-page link stays in the page: a new tab would open the whole page again.
    if (link.getAttribute('href')?.startsWith('#')) link.removeAttribute('target');
    else link.setAttribute('target', '_blank');
    link.setAttribute('rel', 'noreferrer');
  }
  return root.innerHTML;
}

/**
 * `renderMarkdown` of every text, in one pass: each result is exactly that text's rendering, its
 * images resolved one after another in text order. A failure to resolve an image fails the call.
 */
export async function renderMarkdownEach(texts: string[], documentPath: string | null): Promise<string[]> {
  const roots = sanitizedRoots(await parseEach(texts));
  const results: string[] = [];
  for (const root of roots) results.push(await finish(root, documentPath));
  return results;
}

/**
 * The inner HTML of a document body for the Markdown text. `documentPath` is the document's file,
 * or null for an untitled one; a failure to resolve an image fails the whole render.
 */
export async function renderMarkdown(text: string, documentPath: string | null): Promise<string> {
  const [html] = await renderMarkdownEach([text], documentPath);
  return html!;
}
