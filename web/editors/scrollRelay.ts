// Keeps the source editor and the live preview at the same source line. A scroll the relay causes
// on one side reports a line of its own; that report must not travel back, or the two panes would
// chase each other. The engines send that scroll event after the next animation frame, so a guard
// that only lasts one frame lets it through, and with whole-pixel scroll positions (WebKitGTK) the
// panes then bounce every frame. The relay therefore remembers, for each side it moved, where it put
// it, and drops that side's next scroll event when the side still stands there: the echo, whenever
// it comes. A scroll event from a position the relay did not set is the user's and is relayed.

export type ScrollSide = 'source' | 'preview';

export interface ScrollPane {
  /** Scrolls so that the fractional source line is at the top of the view. */
  scrollToLine(line: number): void;
  /** The pane's scroll position (its scrollTop) as it now reads. */
  scrollPosition(): number;
}

export interface ScrollRelayOptions {
  /** The `syncScroll` setting. */
  enabled(): boolean;
  /** The pane of a side while it is shown, else null. */
  pane(side: ScrollSide): ScrollPane | null;
}

export interface ScrollRelay {
  /** A side's own `scrollLine` report. */
  report(side: ScrollSide, line: number): void;
  /** Runs `run` (a restore of scroll positions) so that the scrolls it causes are not relayed. */
  withoutScrollRelay(run: () => void): void;
}

const SIDES: readonly ScrollSide[] = ['source', 'preview'];
const otherSide = (side: ScrollSide): ScrollSide => (side === 'source' ? 'preview' : 'source');

export function createScrollRelay({ enabled, pane }: ScrollRelayOptions): ScrollRelay {
  // The guard: where the relay put a side, until that side's next scroll event has come.
  const awaited = new Map<ScrollSide, number>();

  function isEcho(side: ScrollSide): boolean {
    const expected = awaited.get(side);
    if (expected === undefined) return false;
    awaited.delete(side);
    return pane(side)?.scrollPosition() === expected;
  }

  /** Moves `side` and, when that will send a scroll event, waits for it. */
  function moveGuarded(side: ScrollSide, before: number | undefined, moved: ScrollPane): void {
    const after = moved.scrollPosition();
    if (after !== before || awaited.has(side)) awaited.set(side, after);
  }

  function report(side: ScrollSide, line: number): void {
    if (isEcho(side) || !enabled()) return;
    const target = pane(otherSide(side));
    if (!target) return;
    const before = target.scrollPosition();
    target.scrollToLine(line);
    moveGuarded(otherSide(side), before, target);
  }

  function withoutScrollRelay(run: () => void): void {
    const before = new Map(SIDES.map((side) => [side, pane(side)?.scrollPosition()]));
    run();
    for (const side of SIDES) {
      const moved = pane(side);
      if (moved) moveGuarded(side, before.get(side), moved);
    }
  }

  return { report, withoutScrollRelay };
}
