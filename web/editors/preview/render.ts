// The live preview's render and commit bookkeeping, apart from the page itself: the generation
// counter that lets the newest change win, the 100 ms render timer, the echo of the preview's own
// text, and the record of which text the page stands for. The component supplies the page through
// a `PreviewRenderHost`; which blocks hold their html as the view moves is the page's business.

import { blockBytes, type BlockBytes } from '../../markdown/blockBytes';
import type { RenderedBlock } from '../../markdown/blocks';
import { commitText } from './commit';

export const RENDER_DELAY_MS = 100;

export interface BlocksResult {
  /** Every block of the text; those not rendered yet have an empty html, as their empty wrapper. */
  blocks: RenderedBlock[];
}

export interface PreviewRenderHost {
  /** The `content` and `filePath` properties as they are now. */
  content(): string;
  filePath(): string | null;
  renderBlocks(text: string, filePath: string | null, previous: RenderedBlock[]): Promise<BlocksResult>;
  /**
   * Puts a render into the page, replacing what the user edited; `previous` are the blocks the
   * page showed. False when there is no page.
   */
  showPage(result: BlocksResult, previous: RenderedBlock[]): boolean;
  /** Each block's html as the page now shows it, for the wrappers changed since their capture. */
  captureBlocks(blocks: RenderedBlock[]): void;
  /** Resolves once the blocks in view hold their html. */
  settle(): Promise<void>;
  rendered(): void;
  emit(text: string, coalesce: boolean): void;
}

export class PreviewRenderer {
  /** The last render's blocks: the cache of the next render and the record of untouched blocks. */
  blocks: RenderedBlock[] = [];
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | undefined;
  /** The newest emission whose echo has not come back yet, and whether the page shows its text. */
  private lastEmitted: { text: string; shown: boolean } | undefined;
  /** The exact text the page stands for, and that of each block of its render; none until the first render has shown it. */
  private page: { text: string; bytes: BlockBytes } | undefined;

  constructor(private readonly host: PreviewRenderHost) {}

  async render(): Promise<void> {
    const host = this.host;
    const generation = ++this.generation;
    const text = host.content();
    let result: BlocksResult;
    try {
      result = await host.renderBlocks(text, host.filePath(), this.blocks);
    } catch {
      return; // the page keeps the previous render, and still stands for its text
    }
    if (generation !== this.generation) return;
    const previous = this.blocks;
    this.blocks = result.blocks;
    if (!host.showPage(result, previous)) return;
    this.page = { text, bytes: blockBytes(text, result.blocks) };
    // Captured while the page is exactly the render: an edit the user makes later must still
    // count as an edit, and a commit meanwhile must see the untouched blocks as untouched.
    host.captureBlocks(result.blocks);
    await host.settle();
    if (generation !== this.generation) return;
    host.rendered();
  }

  /** The exact text of each block of the render the page shows; none before the first. */
  get blockBytes(): BlockBytes | undefined {
    return this.page?.bytes;
  }

  /** A change of `content` or `filePath` (not the first value: the mount renders that). */
  changed(filePathChanged: boolean): void {
    if (filePathChanged) this.blocks = [];
    const emitted = this.lastEmitted;
    this.lastEmitted = undefined;
    // The page already shows the preview's own text; a new path still renders, for its images.
    if (emitted?.shown && emitted.text === this.host.content() && !filePathChanged) return;
    clearTimeout(this.timer);
    this.generation++;
    this.timer = setTimeout(() => {
      this.timer = undefined;
      void this.render();
    }, RENDER_DELAY_MS);
  }

  /** Hands the page's Markdown to the store when it holds an edit of the user's. */
  commit(serialized: string, coalesce: boolean): void {
    if (!this.page) return;
    // Until its echo arrives the property still holds the text before the last emission.
    const content = this.lastEmitted?.text ?? this.host.content();
    const result = commitText(serialized, this.page.text, content);
    if (!result) return;
    this.page.text = serialized;
    // A merged text is not what the page shows: its echo renders.
    this.lastEmitted = { text: result.text, shown: result.kind !== 'merged' };
    this.host.emit(result.text, result.kind === 'conflict' ? false : coalesce);
  }

  dispose(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    this.generation++;
  }
}
