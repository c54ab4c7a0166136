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
export const SANITIZE_CONFIG = {
  ADD_ATTR: ['target', 'data-quillbay-type', 'data-quillbay-source'],
  FORBID_TAGS: ['style', 'form'],
};

const MATH_TYPES = new Set(['mathDisplay', 'mathInline']);

/** Whether any token of the tree is a formula. */
export function holdsFormula(tokens: Token[]): boolean {
  let found = false;
  markdown.walkTokens(tokens, (token) => {
    if (MATH_TYPES.has(token.type)) found = true;
  });
  return found;
}

/** Parses with the one configuration, loading the formula engine first when a formula needs it. */
export async function parseMarkdown(text: string): Promise<string> {
  const tokens = markdown.lexer(text);
  if (holdsFormula(tokens)) await loadMathEngine();
  return markdown.parser(tokens);
}

/** Sanitised HTML parsed as a new document. */
export function sanitizedDocument(html: string): Document {
  const clean = DOMPurify.sanitize(html, SANITIZE_CONFIG);
  return new DOMParser().parseFromString(clean, 'text/html');
}

/**
 * The inner HTML of a document body for the Markdown text. `documentPath` is the document's file,
 * or null for an untitled one; a failure to resolve an image fails the whole render.
 */
export async function renderMarkdown(text: string, documentPath: string | null): Promise<string> {
  const page = sanitizedDocument(await parseMarkdown(text));
  assignHeadingIds(page);
  for (const image of Array.from(page.querySelectorAll('img'))) {
    const reference = image.getAttribute('src') ?? '';
    image.setAttribute('data-quillbay-image', reference);
    image.setAttribute('src', await resolveImageSrc(documentPath, reference));
    image.setAttribute('loading', 'lazy');
  }
  for (const link of Array.from(page.querySelectorAll('a'))) {
    // An in-page link stays in the page: a new tab would open the whole page again.
    if (link.getAttribute('href')?.startsWith('#')) link.removeAttribute('target');
    else link.setAttribute('target', '_blank');
    link.setAttribute('rel', 'noreferrer');
  }
  return page.body.innerHTML;
}
