// The live preview's diagrams, drawn one at a time between frames, the one nearest to the view
// first: a document with a hundred diagrams never holds the page for more than one drawing. A
// diagram whose block went out of the page is dropped; its block draws again when it is filled.
import { diagramDrawing, showDrawing } from '../../markdown/diagrams';

export interface DiagramQueueHost {
  /** How far the wrapper's block is from the view, in blocks (0 in view); undefined when it is gone. */
  distance(wrapper: HTMLElement): number | undefined;
  /** Whether the wrapper still holds what was captured from it. */
  untouched(wrapper: HTMLElement): boolean;
  /** A diagram was drawn into a wrapper the user had not touched: it is captured again. */
  drawn(wrapper: HTMLElement): void;
}

const UNDRAWN = '.mermaid:not([data-processed])';

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

export class DiagramQueue {
  private readonly waiting = new Set<HTMLElement>();
  private running = false;
  private stopped = false;

  constructor(private readonly host: DiagramQueueHost) {}

  /** Queues the undrawn diagrams of a wrapper just filled. */
  add(wrapper: HTMLElement): void {
    if (!wrapper.querySelector(UNDRAWN)) return;
    this.waiting.add(wrapper);
    if (!this.running) void this.run();
  }

  private nearest(): HTMLElement | undefined {
    let best: { wrapper: HTMLElement; distance: number } | undefined;
    for (const wrapper of this.waiting) {
      const distance = this.host.distance(wrapper);
      if (distance === undefined || !wrapper.querySelector(UNDRAWN)) {
        this.waiting.delete(wrapper);
      } else if (!best || distance < best.distance) {
        best = { wrapper, distance };
      }
    }
    return best?.wrapper;
  }

  private async run(): Promise<void> {
    this.running = true;
    try {
      for (let wrapper = this.nearest(); wrapper && !this.stopped; wrapper = this.nearest()) {
        const node = wrapper.querySelector<HTMLElement>(UNDRAWN)!;
        const untouched = this.host.untouched(wrapper);
        const svg = await diagramDrawing(node);
        if (this.stopped) return;
        if (svg === null) {
          // Mermaid cannot draw it: the diagram keeps its text, and is not tried again until its block is filled again.
          this.waiting.delete(wrapper);
        } else if (node.isConnected) {
          const stillUntouched = untouched && this.host.untouched(wrapper);
          showDrawing(node, svg);
          if (stillUntouched) this.host.drawn(wrapper);
        }
        if (!wrapper.querySelector(UNDRAWN)) this.waiting.delete(wrapper);
        await nextFrame();
      }
    } catch {
      // The diagram engine did not load: the diagrams keep their text.
      this.waiting.clear();
    } finally {
      this.running = false;
    }
  }

  dispose(): void {
    this.stopped = true;
    this.waiting.clear();
  }
}
