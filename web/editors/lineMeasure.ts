import { sharedEnds } from './sourceLines';

const LINE_CLASS = 'line-measure-line';

/** An empty line still takes a row. */
const shown = (line: string) => (line === '' ? ' ' : line);

function lineElement(line: string): HTMLDivElement {
  const element = document.createElement('div');
  element.className = LINE_CLASS;
  element.textContent = shown(line);
  return element;
}

/**
 * The hidden measuring box of the source editor: one element per logical line, laid out at the
 * width of the text area's content box, so that each line's height tells how many rows it wraps
 * into. Its children are kept here rather than rendered by the component: a long document has
 * tens of thousands of lines, and only those that changed since the last measurement are
 * rewritten and read again. Every line is laid out on its own, so an unchanged line keeps its
 * height as long as the width and the font stay the same.
 */
export class LineMeasure {
  private lines: string[] = [];
  private heights: number[] = [];
  private layoutKey = '';

  constructor(private readonly box: HTMLElement) {}

  /** Places the box over the text area's content box (its top comes from the stylesheet). */
  place(textarea: HTMLTextAreaElement): void {
    const style = getComputedStyle(textarea);
    const paddingLeft = parseFloat(style.paddingLeft) || 0;
    const paddingRight = parseFloat(style.paddingRight) || 0;
    this.box.style.left = `${textarea.offsetLeft + paddingLeft}px`;
    this.box.style.right = 'auto';
    this.box.style.width = `${Math.max(0, textarea.clientWidth - paddingLeft - paddingRight)}px`;
  }

  /**
   * The laid-out height of each of `lines`. Every line is read again when `font` (a description of
   * the font and line height) or the box width changed since the last call, or when `everything`
   * is set (fonts finished loading, for instance).
   */
  measure(lines: readonly string[], font: string, everything = false): number[] {
    const { head, tail } = sharedEnds(this.lines, lines);
    const removed = this.lines.length - head - tail;
    const added = lines.slice(head, lines.length - tail);
    this.replaceElements(head, removed, added);
    this.lines = [...lines];

    const key = `${font}|${this.box.style.width}`;
    const children = this.box.children;
    const heightOf = (index: number) => children[index]?.getBoundingClientRect().height ?? 0;
    if (everything || key !== this.layoutKey || this.heights.length !== removed + head + tail) {
      this.heights = lines.map((_, index) => heightOf(index));
    } else {
      const fresh = added.map((_, offset) => heightOf(head + offset));
      const old = this.heights;
      this.heights = [...old.slice(0, head), ...fresh, ...old.slice(old.length - tail)];
    }
    this.layoutKey = key;
    return this.heights;
  }

  private replaceElements(at: number, removeCount: number, added: readonly string[]): void {
    const children = this.box.children;
    const reused = Math.min(removeCount, added.length);
    for (let offset = 0; offset < reused; offset++) children[at + offset]!.textContent = shown(added[offset]!);
    if (added.length > reused) {
      const fragment = document.createDocumentFragment();
      for (const line of added.slice(reused)) fragment.append(lineElement(line));
      this.box.insertBefore(fragment, children[at + reused] ?? null);
    }
    for (let left = removeCount - reused; left > 0; left--) children[at + reused]!.remove();
  }
}
