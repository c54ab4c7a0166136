// Where the export article's top-level nodes lie when it is laid out at a width, found without ever
// laying the whole article out: WebKit lays out every element of the page, so a long article in the
// page would hold the page's thread for seconds and its layout would stay in memory for the export's
// length. Copies of the nodes are laid out a group at a time (a few A4 pages tall) in an empty copy of
// the article off-screen, measured, and let go. Each group begins with a copy of the last measured
// node that has a height (and what follows it): the margins between it and the group's first node
// collapse as they do in the whole article, and its known place ties the group's places to the
// article's. So every place is the one the whole article's layout gives.
import { nextTask } from './nextTask';
import type { BlockBox } from './pictureBands';

export interface ArticleLayout {
  /** The article's top-level nodes that draw anything, in document order. */
  nodes: readonly Node[];
  /** Where each of `nodes` lies, its descendants' boxes included, in CSS px from the article's top. */
  boxes: readonly BlockBox[];
  /** The article's scroll size, as the article laid out whole in the page would have it. */
  scrollWidth: number;
  scrollHeight: number;
}

/** About how tall a group of nodes grows, in CSS px, before it is measured and let go: two A4 pages. */
const GROUP_HEIGHT = 2500;
/** Nodes added to a growing group between two looks at its height. */
const ADD_BATCH = 40;

/** The article's top-level nodes that draw anything (blank text between blocks draws nothing). */
export function drawnNodes(article: HTMLElement): Node[] {
  return Array.from(article.childNodes).filter(
    (node) => node.nodeType === Node.ELEMENT_NODE || (node.nodeType === Node.TEXT_NODE && node.textContent!.trim() !== ''),
  );
}

/**
 * An empty copy of the article (its classes and inline style, so its rules and its place off-screen)
 * at the end of the page's body, `width` CSS px wide. The caller removes it.
 */
export function offscreenCopy(article: HTMLElement, width: number): HTMLElement {
  const copy = document.importNode(article, false);
  copy.style.width = `${width}px`;
  document.body.append(copy);
  return copy;
}

/**
 * Waits until `nodes`, in the page, are ready to lay out as they will be pictured: every image inside
 * them decoded, at its own size, and every font their text asks for loaded. A face is fetched only
 * once some laid-out text needs it, so the article's text first meets the math faces here.
 */
export async function readyToMeasure(nodes: readonly Node[]): Promise<void> {
  const images = nodes.flatMap((node) =>
    node instanceof Element ? [...(node.matches('img') ? [node] : []), ...Array.from(node.querySelectorAll('img'))] : [],
  ) as HTMLImageElement[];
  // An image that cannot be decoded was found out when it was inlined; here it lays out as it is.
  await Promise.all(images.map((image) => image.decode().catch(() => undefined)));
  const parent = nodes[0]?.parentElement;
  if (parent && document.fonts) {
    void parent.getBoundingClientRect();
    if (document.fonts.status === 'loading') await document.fonts.ready;
  }
}

function boxOf(range: Range, node: Node): DOMRect {
  range.selectNode(node);
  return range.getBoundingClientRect();
}

/**
 * Where the article's drawn nodes lie when it is `width` CSS px wide. The page's thread is given back
 * between groups and between the batches a group grows by.
 */
export async function layOutArticle(
  article: HTMLElement,
  width: number,
  { groupHeight = GROUP_HEIGHT } = {},
): Promise<ArticleLayout> {
  const nodes = drawnNodes(article);
  const boxes: BlockBox[] = [];
  const copy = offscreenCopy(article, width);
  const range = document.createRange();
  let scrollWidth = 0;
  let scrollHeight = 0;
  try {
    let next = 0;
    do {
      // The group starts again from the last node with a height; nodes of no height after it collapse
      // their margins through themselves, so they come along.
      let context = next - 1;
      while (context > 0 && boxes[context]!.bottom <= boxes[context]!.top) context--;
      context = Math.max(0, context);
      const copies = nodes.slice(context, next).map((node) => node.cloneNode(true));
      copy.replaceChildren(...copies);
      await readyToMeasure(copies);
      const contextBottom = copy.getBoundingClientRect().height;
      let end = next;
      while (end < nodes.length) {
        const added = nodes.slice(end, end + ADD_BATCH).map((node) => node.cloneNode(true));
        copy.append(...added);
        copies.push(...added);
        end += added.length;
        await readyToMeasure(added);
        if (copy.getBoundingClientRect().height - contextBottom >= groupHeight) break;
        await nextTask();
      }
      const origin = copy.getBoundingClientRect().top;
      // Copy rows to article rows: the context node lies where it was measured before.
      const shift = next > 0 ? boxes[context]!.top - (boxOf(range, copies[0]!).top - origin) : 0;
      for (let index = next; index < end; index++) {
        const box = boxOf(range, copies[index - context]!);
        boxes[index] = { top: box.top - origin + shift, bottom: box.bottom - origin + shift };
      }
      scrollWidth = Math.max(scrollWidth, copy.scrollWidth);
      if (end === nodes.length) {
        scrollHeight = Math.round(shift + Math.max(copy.getBoundingClientRect().height, copy.scrollHeight));
      }
      next = end;
      await nextTask();
    } while (next < nodes.length);
  } finally {
    copy.remove();
  }
  return { nodes, boxes, scrollWidth, scrollHeight };
}
