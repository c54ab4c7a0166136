// The export article: the whole document rendered once more and made self-contained (diagrams drawn,
// images inlined as data URLs, editing markers gone), so that every export but Markdown is its inner
// HTML or a picture of it. It is built in a document of its own that no window shows, so it is never
// laid out: WebKit lays out every element of the page, and a long article there would hold the page's
// thread for seconds. The HTML and Word pages need no layout at all; the pictures lay the article out
// a group of blocks at a time (articleLayout).
import { drawDiagrams } from '../markdown/diagrams';
import { renderBlocksInSlices, type RenderedBlock } from '../markdown/blocks';
import { assignHeadingIds } from '../markdown/render';
import { EXPORT_ARTICLE_WIDTH } from './exportFormats';
import { nextTask } from './nextTask';

// Off-screen when a picture lays it out, 900 pixels wide, light whatever the theme. The side padding
// is fixed: the on-screen rule takes it from the containing block, which for a fixed element is the
// window, so a wide window would squeeze the text column of a picture to nothing.
const EXPORT_ARTICLE_STYLE =
  `position:fixed;left:-100000px;top:0;width:${EXPORT_ARTICLE_WIDTH}px;height:auto;overflow:visible;background:white;` +
  'color:#24272b;padding:42px 24px 110px;';
const IMAGE_TIMEOUT_MS = 15_000;
const MARKER_PREFIX = 'data-quillbay-';
/** The most Markdown source rendered, or rendered HTML parsed, between two yields of the page's thread. */
const SLICE_CHARS = 20_000;
/** Elements cleared of markers, or top-level nodes written out, between two yields. */
const ELEMENT_BATCH = 2_000;

/** A document that no window shows, whose relative addresses resolve as the page's own do. */
function detachedDocument(): Document {
  const detached = document.implementation.createHTMLDocument('');
  const base = detached.createElement('base');
  base.href = document.baseURI;
  detached.head.append(base);
  return detached;
}

/** The diagram library reports a failed diagram as a plain record; the export fails with its message. */
function diagramFailure(failure: unknown): Error {
  if (failure instanceof Error) return failure;
  const message = (failure as { message?: unknown } | null)?.message;
  return new Error(typeof message === 'string' ? message : String(failure));
}

// Where the diagram library lays out the one diagram it draws: off-screen, the article's width, and
// contained, so that its layouts and styles leave the rest of the page (a long live preview) alone.
const DIAGRAM_PLACE_STYLE = `position:fixed;left:-100000px;top:0;width:${EXPORT_ARTICLE_WIDTH}px;contain:layout style`;

async function drawArticleDiagrams(article: HTMLElement): Promise<void> {
  if (!article.querySelector('.mermaid')) return;
  const place = document.createElement('div');
  place.setAttribute('style', DIAGRAM_PLACE_STYLE);
  document.body.append(place);
  try {
    await drawDiagrams(article, { failOnError: true, measureIn: place });
  } catch (failure) {
    throw diagramFailure(failure);
  } finally {
    place.remove();
  }
}

function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

async function inlineImage(image: HTMLImageElement): Promise<void> {
  image.loading = 'eager';
  // The address the page loads, never the reference as written in the Markdown.
  const source = image.src;
  // One signal bounds the request and the reading of its body together.
  const response = await fetch(source, { signal: AbortSignal.timeout(IMAGE_TIMEOUT_MS) });
  if (!response.ok) throw new Error(`无法读取导出图片：${image.getAttribute('alt') || source}`);
  const address = await readAsDataUrl(await response.blob());
  // An image of a document no window shows is never decoded; one of the page, in no layout, is.
  const decoded = new Image();
  decoded.src = address;
  await decoded.decode();
  image.src = address;
}

/** The blocks' renderings, in order, a slice of source at a time. */
async function renderedBlocks(markdown: string, documentPath: string | null): Promise<RenderedBlock[]> {
  const { blocks, rest } = await renderBlocksInSlices(markdown, documentPath, [], { sliceChars: SLICE_CHARS });
  for (const slice of rest) {
    await nextTask();
    await slice();
  }
  return blocks;
}

/**
 * Puts the blocks' HTML into the article a slice at a time. Each block's HTML is whole (the sanitiser
 * wrote it from a tree), so parsing it in pieces gives the tree that parsing it joined gives.
 */
async function fill(article: HTMLElement, blocks: readonly RenderedBlock[]): Promise<void> {
  let pending: string[] = [];
  let size = 0;
  for (const [index, block] of blocks.entries()) {
    pending.push(block.html);
    size += block.html.length;
    if (size < SLICE_CHARS && index < blocks.length - 1) continue;
    article.insertAdjacentHTML('beforeend', pending.join(''));
    pending = [];
    size = 0;
    await nextTask();
  }
}

/** Clears the markers a top-level node at a time: listing every element of a long article at once takes seconds. */
async function removeMarkers(article: HTMLElement): Promise<void> {
  let cleared = 0;
  for (const node of Array.from(article.children)) {
    const elements = [node, ...Array.from(node.querySelectorAll('*'))];
    for (const element of elements) {
      for (const name of element.getAttributeNames()) {
        if (name.startsWith(MARKER_PREFIX)) element.removeAttribute(name);
      }
    }
    cleared += elements.length;
    if (cleared >= ELEMENT_BATCH) {
      cleared = 0;
      await nextTask();
    }
  }
}

/**
 * Renders `markdown` (the document at `documentPath`, or an untitled one) into the export article, in
 * a document of its own, and gives it once it is self-contained. One unreadable image or broken
 * diagram fails the whole export.
 */
export async function renderExportDocument(markdown: string, documentPath: string | null): Promise<HTMLElement> {
  const article = detachedDocument().createElement('article');
  article.className = 'markdown-body export-document';
  article.setAttribute('style', EXPORT_ARTICLE_STYLE);
  // The blocks' renderings joined, without block wrappers: the same HTML as the whole text rendered in
  // one piece, but lexed as the live preview lexes it (one lex of a long text is quadratic in WebKit,
  // over a minute for 1 MB), and heading ids numbered across the whole article.
  await fill(article, await renderedBlocks(markdown, documentPath));
  assignHeadingIds(article);
  await drawArticleDiagrams(article);
  // One after another in document order, each decoded before the next is fetched.
  for (const image of Array.from(article.querySelectorAll('img'))) await inlineImage(image);
  if (document.fonts) await document.fonts.ready;
  await removeMarkers(article);
  return article;
}

const TEXT_ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '\u00a0': '&nbsp;' };

/** A top-level node as the article's inner HTML writes it. */
function nodeHtml(node: Node): string {
  if (node instanceof Element) return node.outerHTML;
  if (node.nodeType === Node.TEXT_NODE) return node.textContent!.replace(/[&<>\u00a0]/g, (character) => TEXT_ESCAPES[character]!);
  if (node.nodeType === Node.COMMENT_NODE) return `<!--${node.textContent}-->`;
  return '';
}

/** The article's inner HTML, written a batch of top-level nodes at a time. */
export async function articleHtml(article: HTMLElement): Promise<string> {
  const parts: string[] = [];
  for (const [index, node] of Array.from(article.childNodes).entries()) {
    if (index > 0 && index % ELEMENT_BATCH === 0) await nextTask();
    parts.push(nodeHtml(node));
  }
  return parts.join('');
}
