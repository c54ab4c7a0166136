// Keeps the source editor and the live preview at the same source line. A scroll the relay causes
// on one side reports a line of its own; that report must not travel back, or the two panes would
// chase each other. The engines send that scroll event after the next animation frame, so a guard
// that only lasts one frame lets it through, and with whole-pixel scroll positions (WebKitGTK) the
// panes then bounce every frame. The guard here holds the position the relay left a pane at: an
// event there is the echo, an event elsewhere is the user's. A pane that did not move sends no
// event at all, so it is awaited by nothing: a guard left waiting would swallow the user's next
// scroll (a tab switch restores panes that often stay where they were).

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
 * What the relay waits for on a side it moved: the echo at the position the pane took. A pane that
 * scrolls at its next frame (the source editor lets its view place the line, which may land a little
 * off the line asked for where heights were estimated) has not moved yet; its position is read once
 * that frame has run, and a scroll event that comes before is the echo, whatever it reports. A
 * restore knows where it puts each side: a pane that reads back a first estimate at once and
 * reaches that aim only at its next frame stands at one of the two.
 */
type Awaited = { at: number[] } | { nextFrame: true };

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
    const echoes = (position: number) => (aim === undefined ? [position] : [position, aim]);
    if (after !== before) {
      awaited.set(side, { at: echoes(after) });
      return;
    }
    const guard: Awaited = { nextFrame: true };
    awaited.set(side, guard);
    // Runs after the pane's own frame work, which was asked for first.
    requestAnimationFrame(() => {
      if (awaited.get(side) !== guard) return;
      const settled = pane(side)?.scrollPosition();
      if (settled === undefined || settled === before) awaited.delete(side);
      else awaited.set(side, { at: echoes(settled) });
    });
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
