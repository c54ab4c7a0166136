// Keeps the source editor and the live preview at the same source line. A scroll the relay causes
// on one side reports a line of its own; that report must not travel back, or the two panes would
// chase each other. The engines send that scroll event after the next animation frame, so a guard
// that only lasts one frame lets it through, and with whole-pixel scroll positions (WebKitGTK) the
// panes then bounce every frame. The guard here lasts until the moved side's own scroll event has
// come, whenever that is, and lets the next scroll from elsewhere through.

export type ScrollSide = 'source' | 'preview';

export interface ScrollPane {
  /** Scrolls so that the fractional source line is at the top of the view, at once or at its next frame. */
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
  /**
   * Runs `run` (a restore of scroll positions) so that the scrolls it causes are not relayed;
   * `aims` holds the position each side is being put at.
   */
  withoutScrollRelay(run: () => void, aims?: Partial<Record<ScrollSide, number>>): void;
}

/**
 * What the relay waits for on a side it moved. A pane that took its new position at once must
 * still stand there for the event to be the echo; a scroll from elsewhere is the user's. A pane that
 * scrolls at its next frame (the source editor lets its view place the line, which may land a little
 * off the line asked for where heights were estimated) is not there yet: its next scroll event is
 * the echo, whatever it reports. A restore knows where it puts each side: a pane that reads back a
 * first estimate at once and reaches that aim only at its next frame stands at one of the two.
 */
type Awaited = { at: number[] } | { nextEvent: true };

const SIDES: readonly ScrollSide[] = ['source', 'preview'];
const otherSide = (side: ScrollSide): ScrollSide => (side === 'source' ? 'preview' : 'source');

export function createScrollRelay({ enabled, pane }: ScrollRelayOptions): ScrollRelay {
  const awaited = new Map<ScrollSide, Awaited>();

  // An echo leaves the guard on the position it brought: WebKitGTK may send more than one scroll
  // event for one change, and an event at that very position is never the user's.
  function isEcho(side: ScrollSide): boolean {
    const guard = awaited.get(side);
    if (guard === undefined) return false;
    const position = pane(side)?.scrollPosition();
    const echo = 'at' in guard ? position !== undefined && guard.at.includes(position) : true;
    if (echo && position !== undefined) awaited.set(side, 'at' in guard ? guard : { at: [position] });
    else awaited.delete(side);
    return echo;
  }

  /**
   * Waits for the scroll event of `side`, whose position was `before` until the relay moved it
   * (towards `aim`, when known).
   */
  function awaitEcho(side: ScrollSide, target: ScrollPane, before: number, aim?: number): void {
    const after = target.scrollPosition();
    if (aim !== undefined) awaited.set(side, { at: [after, aim] });
    else awaited.set(side, after !== before ? { at: [after] } : { nextEvent: true });
  }

  function report(side: ScrollSide, line: number): void {
    if (isEcho(side) || !enabled()) return;
    const towards = otherSide(side);
    const target = pane(towards);
    if (!target) return;
    const before = target.scrollPosition();
    target.scrollToLine(line);
    awaitEcho(towards, target, before);
  }

  function withoutScrollRelay(run: () => void, aims: Partial<Record<ScrollSide, number>> = {}): void {
    const shown = SIDES.flatMap((side) => {
      const target = pane(side);
      return target ? [{ side, target, before: target.scrollPosition() }] : [];
    });
    run();
    for (const { side, target, before } of shown) awaitEcho(side, target, before, aims[side]);
  }

  return { report, withoutScrollRelay };
}
