// The live preview's render and commit bookkeeping, apart from the page itself: the generation
// counter that lets the newest change win, the 100 ms render timer, the echo of the preview's own
// text, and the record of which text the page stands for. The component supplies the page through
// a `PreviewRenderHost`.

import { blockBytes, type BlockBytes } from '../../markdown/blockBytes';
import type { RenderedBlock } from '../../markdown/blocks';
import { commitText } from './commit';

export const RENDER_DELAY_MS = 100;

export interface BlocksResult {
  html: string;
  blocks: RenderedBlock[];
  /**
   * The render's later slices, when it comes in slices: until its slice runs, a block has an empty
   * html, and so does its wrapper, which then gives the block's source back at a commit.
   */
  rest?: (() => Promise<RenderedBlock[]>)[];
}

export interface PreviewRenderHost {
  /** The `content` and `filePath` properties as they are now. */
  content(): string;
  filePath(): string | null;
  renderBlocks(text: string, filePath: string | null, previous: RenderedBlock[]): Promise<BlocksResult>;
  /**
   * Puts a render into the page, heading ids and image listeners included, replacing what the
   * user edited; `previous` are the blocks the page showed. False when there is no page.
   */
  showPage(result: BlocksResult, previous: RenderedBlock[]): boolean;
  /**
   * Puts the html of blocks a later slice rendered into their wrappers, each block taking its html
   * as the page then shows it. False when there is no page.
   */
  fillBlocks(blocks: RenderedBlock[]): boolean;
  /** Lets the page take its input and paint before the next slice. */
  betweenSlices(): Promise<void>;
  /** Each block's html as the page now shows it (all blocks, or with `diagramsOnly` those holding a diagram). */
  captureBlocks(blocks: RenderedBlock[], diagramsOnly: boolean): void;
  drawDiagrams(): Promise<void>;
  rendered(): void;
  emit(text: string, coalesce: boolean): void;
}

/**
 * A `betweenSlices` that lets the page have its turn only once `budgetMs` of work have passed since
 * its last turn, so that fast engines do several slices at a time and slow ones hold the page no
 * longer than about the budget and one slice.
 */
export function yieldAfter(budgetMs: number, now: () => number = () => performance.now()): () => Promise<void> {
  let turnEnded = now();
  return () => {
    if (now() - turnEnded < budgetMs) return Promise.resolve();
    return new Promise((resolve) =>
      setTimeout(() => {
        turnEnded = now();
        resolve();
      }, 0),
    );
  };
}

export class PreviewRenderer {
  /** The last render's blocks: the cache of the next render and the record of untouched blocks. */
  blocks: RenderedBlock[] = [];
  private generation = 0;
  private slicingGeneration: number | undefined;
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
    // Captured before the diagrams are drawn, while the page is exactly the render: an edit the
    // user makes while they draw must still count as an edit, and a commit meanwhile must see
    // the untouched blocks as untouched.
    host.captureBlocks(result.blocks, false);
    if (result.rest?.length && !(await this.renderRest(generation, result))) return;
    await host.drawDiagrams().catch(() => undefined);
    if (generation !== this.generation) return;
    host.captureBlocks(result.blocks, true);
    host.rendered();
  }

  /** The exact text of each block of the render the page shows; none before the first. */
  get blockBytes(): BlockBytes | undefined {
    return this.page?.bytes;
  }

  /** Whether a render is still putting in its later slices. */
  get slicing(): boolean {
    return this.slicingGeneration === this.generation;
  }

  /** The later slices, one between frames; false when a newer change, a failure or a lost page stops them. */
  private async renderRest(generation: number, result: BlocksResult): Promise<boolean> {
    this.slicingGeneration = generation;
    try {
      for (const slice of result.rest!) {
        await this.host.betweenSlices();
        if (generation !== this.generation) return false;
        const filled = await slice();
        if (generation !== this.generation || !this.host.fillBlocks(filled)) return false;
      }
      return true;
    } catch {
      return false; // blocks not shown yet keep an empty wrapper, which writes back as their source
    } finally {
      if (this.slicingGeneration === generation) this.slicingGeneration = undefined;
    }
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
