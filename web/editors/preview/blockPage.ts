// The live preview's page of block wrappers, of which only those in and near the view hold their
// rendered html. Every block keeps a wrapper (so block indexes, source lines and the write-back
// work as on a whole page); the others are empty and as high as their block: the height measured
// when it was last shown, or an estimate from its source. An empty wrapper writes back as its
// block's exact source. WebKitGTK lays out every element of a page, shown or not, so this keeps the
// cost of a layout, a keystroke and a resize to the blocks in view.
//
// Heights are kept (`BlockHeights`) and brought up to date by a ResizeObserver on the filled
// wrappers, never measured per scroll event. When heights change above the view, the block at the
// top of the view stays where it is on screen; after a jump, the line jumped to does.
import type { RenderedBlock } from '../../markdown/blocks';
import type { WrapperWatch } from '../../markdown/wrapperContent';
import { BlockHeights } from './blockHeights';
import { estimateHeight, type TextMetrics } from './blockSizes';
import { blockColumn, lineAtScroll, scrollTopForLine, type BlockColumn } from './scrollMapping';
import { planWindow } from './viewWindow';

/** What a document's blocks are known to look like: their html and measured heights, by source. */
export interface BlockCache {
  html: Map<string, string>;
  height: Map<string, number>;
}

export const emptyBlockCache = (): BlockCache => ({ html: new Map(), height: new Map() });

export interface BlockPageHost {
  /** Renders the html of the blocks, in one call. */
  render(blocks: RenderedBlock[]): Promise<string[]>;
  /** Called on a wrapper just filled, before it is captured: heading ids, image listeners. */
  prepare(wrapper: HTMLElement, block: RenderedBlock): void;
  /** Called once a filled wrapper is captured: its diagrams may be drawn now. */
  filled(wrapper: HTMLElement, index: number): void;
  /** Whether the wrapper holds the caret or the selection, which must stay in the page. */
  holdsSelection(wrapper: Element): boolean;
}

// A piece of blocks rendered between two turns of the page: about 10 ms of work in WebKit.
const PIECE_CHARS = 2000;

const wrapperStart = (block: RenderedBlock) =>
  `<div data-quillbay-block="${block.index}" data-source-line="${block.line}" data-source-end="${block.endLine}"`;

function setAttributeIfChanged(element: Element, name: string, value: number): void {
  const text = String(value);
  if (element.getAttribute(name) !== text) element.setAttribute(name, text);
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export class BlockPage {
  /** The blocks of the last render (the renderer's own objects): `html` is what the wrapper holds. */
  blocks: RenderedBlock[] = [];
  heights = new BlockHeights();
  cache: BlockCache = emptyBlockCache();
  private wrappers: HTMLElement[] = [];
  private readonly filledBlocks = new Set<number>();
  private readonly resizes: ResizeObserver | undefined;
  /** A line jumped to, kept at the top of the view until the user scrolls. */
  private held: number | undefined;
  /** The scrollTop the page itself set last: a scroll event elsewhere is the user's. */
  private ownScrollTop: number | undefined;
  private padding = 0;
  private metrics: TextMetrics = { lineHeight: 27, charsPerLine: 60 };
  private rendering: Promise<void> | undefined;
  private disposed = false;
  private frame = 0;

  constructor(
    private readonly article: HTMLElement,
    private readonly changes: WrapperWatch,
    private readonly host: BlockPageHost,
  ) {
    this.resizes = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver((entries) => this.resized(entries));
    this.resizes?.observe(article);
  }

  /** The page's blocks for the scroll mapping. */
  get column(): BlockColumn {
    return blockColumn(this.blocks, this.heights, this.padding);
  }

  /** The indexes of the blocks that hold their html now. */
  get filled(): ReadonlySet<number> {
    return this.filledBlocks;
  }

  wrapper(index: number): HTMLElement | undefined {
    return this.wrappers[index];
  }

  isFilled(index: number): boolean {
    return this.filledBlocks.has(index);
  }

  private readMetrics(): void {
    const style = getComputedStyle(this.article);
    const fontSize = parseFloat(style.fontSize) || 15;
    this.padding = parseFloat(style.paddingTop) || 0;
    const width = this.article.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
    this.metrics = {
      lineHeight: (parseFloat(style.lineHeight) || fontSize * 1.8),
      charsPerLine: Math.max(10, Math.floor(width / (fontSize * 0.55))),
    };
  }

  private heightOf(block: RenderedBlock): number {
    return this.cache.height.get(block.source) ?? estimateHeight(block.source, this.metrics);
  }

  private emptyWrappersHtml(blocks: readonly RenderedBlock[], heights: readonly number[]): string {
    return blocks.map((block, index) => `${wrapperStart(block)} style="height:${heights[index]}px"></div>`).join('');
  }

  /**
   * Puts the render's `blocks` into the page, which shows `previous`. Unless `rebuild` (the user
   * edited the page, or the html of unchanged sources may differ), the wrappers of the blocks
   * before and after the changed ones stay as they are, filled or not, with their heights; each of
   * their blocks takes the html its wrapper holds. The others come as empty wrappers.
   */
  show(blocks: RenderedBlock[], previous: readonly RenderedBlock[], rebuild: boolean): void {
    this.readMetrics();
    const intact =
      !rebuild && previous === this.blocks && this.wrappers.length === previous.length && this.article.childNodes.length === previous.length;
    if (intact) {
      this.patch(blocks, previous);
      return;
    }
    // The line in view stays in view, while the blocks around it take their heights again.
    const line = this.lineInView();
    this.rebuild(blocks, blocks.map((block) => this.heightOf(block)));
    if (line !== undefined && line > 0) this.scrollToLine(line);
  }

  /** Every wrapper anew and empty, with the given heights. */
  private rebuild(blocks: RenderedBlock[], heights: readonly number[]): void {
    for (const index of this.filledBlocks) this.resizes?.unobserve(this.wrappers[index]!);
    this.filledBlocks.clear();
    this.article.innerHTML = this.emptyWrappersHtml(blocks, heights);
    this.wrappers = Array.from(this.article.children) as HTMLElement[];
    this.heights = new BlockHeights(heights);
    this.blocks = blocks;
    for (const block of blocks) block.html = '';
    this.rememberEmpty(0, blocks.length);
  }

  /** The page put these wrappers in empty: no edit of the user's. */
  private rememberEmpty(from: number, to: number): void {
    this.changes.update();
    for (let index = from; index < to; index++) this.changes.remember(this.wrappers[index]!, index, '');
  }

  private patch(blocks: RenderedBlock[], previous: readonly RenderedBlock[]): void {
    const scrollTop = this.article.scrollTop;
    const anchor = this.column.indexAt(scrollTop);
    const offset = scrollTop - this.column.top(anchor);
    const limit = Math.min(previous.length, blocks.length);
    let head = 0;
    while (head < limit && previous[head]!.source === blocks[head]!.source) head++;
    let tail = 0;
    while (tail < limit - head && previous[previous.length - 1 - tail]!.source === blocks[blocks.length - 1 - tail]!.source) tail++;
    for (let index = 0; index < head; index++) blocks[index]!.html = previous[index]!.html;
    for (let offset = 1; offset <= tail; offset++) blocks[blocks.length - offset]!.html = previous[previous.length - offset]!.html;

    const removedEnd = previous.length - tail;
    const inserted = blocks.slice(head, blocks.length - tail);
    const insertedHeights = inserted.map((block) => this.heightOf(block));
    for (let index = head; index < removedEnd; index++) {
      const stale = this.wrappers[index]!;
      this.resizes?.unobserve(stale);
      stale.remove();
    }
    const next = this.wrappers[removedEnd];
    const html = this.emptyWrappersHtml(inserted, insertedHeights);
    if (next) next.insertAdjacentHTML('beforebegin', html);
    else this.article.insertAdjacentHTML('beforeend', html);
    const fresh: HTMLElement[] = [];
    for (let node = next ? next.previousElementSibling : this.article.lastElementChild, left = inserted.length; left > 0; left--) {
      fresh.unshift(node as HTMLElement);
      node = node!.previousElementSibling;
    }
    const shift = blocks.length - previous.length;
    const filled = [...this.filledBlocks].filter((index) => index < head || index >= removedEnd).map((index) => (index < head ? index : index + shift));
    this.filledBlocks.clear();
    for (const index of filled) this.filledBlocks.add(index);
    this.wrappers.splice(head, removedEnd - head, ...fresh);
    this.heights.splice(head, removedEnd - head, insertedHeights);
    this.rememberEmpty(head, head + fresh.length);
    // Kept wrappers after the change take their new index and lines.
    for (let index = blocks.length - tail; index < blocks.length; index++) {
      const block = blocks[index]!;
      const wrapper = this.wrappers[index]!;
      setAttributeIfChanged(wrapper, 'data-quillbay-block', block.index);
      setAttributeIfChanged(wrapper, 'data-source-line', block.line);
      setAttributeIfChanged(wrapper, 'data-source-end', block.endLine);
    }
    this.blocks = blocks;
    // The block at the top of the view stays in place (a changed one: the first of the changed).
    if (blocks.length === 0) return;
    const top = this.column.top(anchor < head ? anchor : anchor >= removedEnd ? anchor + shift : head) + offset;
    if (Math.abs(top - scrollTop) >= 0.5) this.setScrollTop(top);
  }

  /** Forgets what is known of blocks' html (a new file path, new reference definitions). */
  forgetHtml(): void {
    this.cache.html.clear();
  }

  /** Whether a filled block must stay filled: the user changed it since its capture, or it holds the caret. */
  private pinned(index: number): boolean {
    const wrapper = this.wrappers[index]!;
    const finding = this.changes.finding(wrapper);
    return !finding || finding.index !== index || finding.html !== this.blocks[index]!.html || this.host.holdsSelection(wrapper);
  }

  /** Fills block `index` from the cache; false when its html is not known yet. */
  fill(index: number): boolean {
    if (this.filledBlocks.has(index)) return true;
    const block = this.blocks[index];
    const wrapper = this.wrappers[index];
    const html = block && this.cache.html.get(block.source);
    if (html === undefined || !wrapper?.isConnected) return false;
    wrapper.removeAttribute('style');
    wrapper.innerHTML = html;
    this.host.prepare(wrapper, block!);
    this.capture(index);
    this.filledBlocks.add(index);
    this.resizes?.observe(wrapper);
    this.host.filled(wrapper, index);
    return true;
  }

  /** Takes the wrapper's html as its block's, as the page now shows it. */
  capture(index: number): void {
    const block = this.blocks[index]!;
    const wrapper = this.wrappers[index]!;
    this.changes.update();
    block.html = wrapper.innerHTML;
    this.changes.remember(wrapper, index, block.html);
    if (block.html !== '') this.cache.html.set(block.source, block.html);
  }

  /** Whether the wrapper still holds exactly what was last captured from it. */
  untouched(index: number): boolean {
    const wrapper = this.wrappers[index];
    if (!wrapper) return false;
    this.changes.update();
    const finding = this.changes.finding(wrapper);
    return finding !== undefined && finding.index === index && finding.html === this.blocks[index]!.html;
  }

  private empty(index: number): void {
    const wrapper = this.wrappers[index]!;
    this.resizes?.unobserve(wrapper);
    wrapper.replaceChildren();
    wrapper.style.height = `${this.heights.height(index)}px`;
    this.blocks[index]!.html = '';
    this.changes.update();
    this.changes.remember(wrapper, index, '');
    this.filledBlocks.delete(index);
  }

  private view(top = this.article.scrollTop) {
    return { top: top - this.padding, height: this.article.clientHeight || 1 };
  }

  /**
   * Fills the blocks near the view (the view at `top`, by default where it is) and empties those
   * far from it. Blocks whose html is not known yet are rendered, a piece at a time between turns
   * of the page, and filled once they are.
   */
  update(top?: number): void {
    if (this.disposed) return;
    this.changes.update();
    const plan = planWindow(this.heights, this.view(top), this.filledBlocks, (index) => this.pinned(index));
    for (const index of plan.empty) this.empty(index);
    const missing = plan.fill.filter((index) => !this.fill(index));
    if (missing.length > 0) this.rendering ??= this.renderMissing(top).finally(() => (this.rendering = undefined));
  }

  /** Resolves once the blocks near the view hold their html (or failed to render). */
  async settle(): Promise<void> {
    this.update();
    await this.rendering;
  }

  /** Renders what the view needs, piece by piece, each followed by an update. */
  private async renderMissing(top: number | undefined): Promise<void> {
    try {
      for (;;) {
        const plan = planWindow(this.heights, this.view(top), this.filledBlocks, () => true);
        const wanted = plan.fill.map((index) => this.blocks[index]!).filter((block) => !this.cache.html.has(block.source));
        if (wanted.length === 0 || this.disposed) return;
        await this.renderIntoCache(wanted);
        if (this.disposed) return;
        this.update(top);
        top = undefined;
        await nextTurn();
      }
    } catch {
      // A block that fails to render (an image the bridge cannot resolve) stays an empty wrapper,
      // which writes back as its source.
    }
  }

  /** Renders the first piece of `blocks` into the cache. */
  private async renderIntoCache(blocks: readonly RenderedBlock[]): Promise<void> {
    const piece: RenderedBlock[] = [];
    let size = 0;
    for (const block of blocks) {
      if (piece.length > 0 && size + block.source.length > PIECE_CHARS) break;
      piece.push(block);
      size += block.source.length;
    }
    const html = await this.host.render(piece);
    piece.forEach((block, index) => this.cache.html.set(block.source, html[index]!));
  }

  /** Renders every block whose html is not known yet into the cache, a piece between turns. */
  async renderAll(shouldStop: () => boolean): Promise<void> {
    for (;;) {
      if (this.disposed || shouldStop()) return;
      const wanted = this.blocks.filter((block) => !this.cache.html.has(block.source));
      if (wanted.length === 0) return;
      await this.renderIntoCache(wanted);
      await nextTurn();
    }
  }

  /** Fills the blocks near the view now, as far as their html is known. */
  fillKnown(): void {
    const plan = planWindow(this.heights, this.view(), this.filledBlocks, () => true);
    for (const index of plan.fill) this.fill(index);
  }

  // --- scrolling ------------------------------------------------------------------------------

  private setScrollTop(top: number): void {
    this.article.scrollTop = top;
    this.ownScrollTop = this.article.scrollTop;
  }

  /** The fractional source line at the top of the view. */
  lineInView(): number | undefined {
    return lineAtScroll(this.column, this.article.scrollTop);
  }

  /** A scroll of the page: a user's scroll lets a held line go; the window follows at the next frame. */
  scrolled(): void {
    if (this.ownScrollTop === undefined || Math.abs(this.article.scrollTop - this.ownScrollTop) > 1) this.held = undefined;
    this.ownScrollTop = undefined;
    this.updateAtNextFrame();
  }

  private updateAtNextFrame(): void {
    if (this.frame !== 0) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.update();
    });
  }

  /**
   * Puts the fractional source `line` at the top of the view and keeps it there while the blocks
   * around it fill and take their real heights, until the user scrolls; false without blocks.
   */
  scrollToLine(line: number): boolean {
    const top = scrollTopForLine(this.column, line);
    if (top === undefined) return false;
    this.held = line;
    this.update(top);
    this.setScrollTop(scrollTopForLine(this.column, line)!);
    return true;
  }

  /** Heights changed: the held line, or else the block at the top of the view, stays in place. */
  private resized(entries: ResizeObserverEntry[]): void {
    if (this.disposed) return;
    const scrollTop = this.article.scrollTop;
    const column = this.column;
    const anchor = column.indexAt(scrollTop);
    const offset = scrollTop - column.top(anchor);
    let changed = false;
    for (const entry of entries) {
      if (entry.target === this.article) {
        this.readMetrics();
        changed = true;
        continue;
      }
      const target = entry.target as HTMLElement;
      const index = Number(target.getAttribute('data-quillbay-block'));
      if (this.wrappers[index] !== target || !this.filledBlocks.has(index)) continue;
      const height = entry.borderBoxSize?.[0]?.blockSize ?? target.getBoundingClientRect().height;
      if (this.heights.set(index, height) !== 0) changed = true;
      // Only a wrapper that shows its block's html gives the height its source renders at.
      if (this.untouched(index)) this.cache.height.set(this.blocks[index]!.source, height);
    }
    if (!changed) return;
    const next = this.held === undefined ? this.column.top(anchor) + offset : scrollTopForLine(this.column, this.held);
    if (next !== undefined && Math.abs(next - scrollTop) >= 0.5) this.setScrollTop(next);
    this.updateAtNextFrame();
  }

  /** The kept heights, block by block, for a later page of the same text. */
  heightList(): number[] {
    return this.heights.toArray();
  }

  /** Shows `blocks` with known heights, all empty, as a page kept from an earlier view of the same text. */
  restore(blocks: RenderedBlock[], heights: readonly number[], scrollTop: number): void {
    this.readMetrics();
    this.rebuild(blocks, heights);
    this.setScrollTop(scrollTop);
  }

  /** Scrolls `element` into view (its block filled), and keeps it there rather than a held line. */
  reveal(element: Element, block: ScrollLogicalPosition): void {
    element.scrollIntoView({ block });
    this.held = undefined;
    this.ownScrollTop = this.article.scrollTop;
  }

  dispose(): void {
    this.disposed = true;
    cancelAnimationFrame(this.frame);
    this.resizes?.disconnect();
  }
}
