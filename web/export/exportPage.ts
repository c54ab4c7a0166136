// The export article: the whole document rendered once more into an off-screen element of the page and
// made self-contained (diagrams drawn, images inlined as data URLs, editing markers gone), so that every
// export but Markdown is a picture of it or its inner HTML.
import { drawDiagrams } from '../markdown/diagrams';
import { renderBlocks } from '../markdown/blocks';
import { assignHeadingIds } from '../markdown/render';
import { nextTask } from './nextTask';

// Off-screen, 900 pixels wide, light whatever the theme. The side padding is fixed: the on-screen rule
// takes it from the containing block, which for a fixed element is the window, so a wide window would
// squeeze the text column of a picture to nothing.
const EXPORT_ARTICLE_STYLE =
  'position:fixed;left:-100000px;top:0;width:900px;height:auto;overflow:visible;background:white;color:#24272b;' +
  'padding:42px 24px 110px;';
const IMAGE_TIMEOUT_MS = 15_000;
const MARKER_PREFIX = 'data-quillbay-';
/** Top-level nodes laid out between two yields of the page's thread. */
const LAYOUT_BATCH = 150;

/** The diagram library reports a failed diagram as a plain record; the export fails with its message. */
function diagramFailure(failure: unknown): Error {
  if (failure instanceof Error) return failure;
  const message = (failure as { message?: unknown } | null)?.message;
  return new Error(typeof message === 'string' ? message : String(failure));
}

async function drawArticleDiagrams(article: HTMLElement): Promise<void> {
  try {
    await drawDiagrams(article, { failOnError: true });
  } catch (failure) {
    throw diagramFailure(failure);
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
  image.src = await readAsDataUrl(await response.blob());
  await image.decode();
}

function removeMarkers(article: HTMLElement): void {
  for (const element of Array.from(article.querySelectorAll('*'))) {
    for (const name of element.getAttributeNames()) {
      if (name.startsWith(MARKER_PREFIX)) element.removeAttribute(name);
    }
  }
}

/**
 * Puts the article, its content already parsed, at the end of the page's body and lays it out a batch
 * of top-level nodes at a time: a long document's first layout would hold the page for seconds.
 */
async function placeInPage(article: HTMLElement): Promise<void> {
  const nodes = Array.from(article.childNodes);
  article.replaceChildren();
  document.body.append(article);
  for (let start = 0; start < nodes.length; start += LAYOUT_BATCH) {
    article.append(...nodes.slice(start, start + LAYOUT_BATCH));
    void article.offsetHeight;
    await nextTask();
  }
}

/**
 * Renders `markdown` (the document at `documentPath`, or an untitled one) into the export article at
 * the end of the page's body and gives it once it is self-contained. The caller removes it when the
 * export ends; a failure removes it here. One unreadable image or broken diagram fails the whole export.
 */
export async function renderExportDocument(markdown: string, documentPath: string | null): Promise<HTMLElement> {
  const article = document.createElement('article');
  article.className = 'markdown-body export-document';
  article.setAttribute('style', EXPORT_ARTICLE_STYLE);
  // The blocks' renderings joined, without block wrappers: the same HTML as the whole text rendered in
  // one piece, but lexed as the live preview lexes it (one lex of a long text is quadratic in WebKit,
  // over a minute for 1 MB), and heading ids numbered across the whole article.
  const { blocks } = await renderBlocks(markdown, documentPath);
  article.innerHTML = blocks.map((block) => block.html).join('');
  assignHeadingIds(article);
  try {
    // Drawn before the article is in the page: the diagram library lays out text to measure it, and
    // each such layout would take a long article's styles along.
    await drawArticleDiagrams(article);
    await placeInPage(article);
    // One after another in document order, each decoded before the next is fetched, so that a picture
    // of the article finds every image ready.
    for (const image of Array.from(article.querySelectorAll('img'))) await inlineImage(image);
    if (document.fonts) await document.fonts.ready;
    removeMarkers(article);
    return article;
  } catch (error) {
    article.remove();
    throw error;
  }
}
