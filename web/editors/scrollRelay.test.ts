import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createScrollRelay, type ScrollPane, type ScrollSide } from './scrollRelay';

/**
 * A pane as the engines behave: a scroll position set from script reads back at once (whole pixels
 * where `wholePixels`), or, for a pane that lets its view place the line (`atNextFrame`, as the
 * source editor does), is set in the next animation frame; the scroll event comes in the frame after.
 */
class FakePane implements ScrollPane {
  top = 0;
  scrolledTo: number[] = [];
  private eventDue = false;

  constructor(
    private readonly pixelsPerLine: number,
    private readonly wholePixels: boolean,
    private readonly atNextFrame = false,
  ) {}

  scrollToLine(line: number): void {
    this.scrolledTo.push(line);
    if (this.atNextFrame) requestAnimationFrame(() => this.set(line * this.pixelsPerLine));
    else this.set(line * this.pixelsPerLine);
  }

  scrollPosition(): number {
    return this.top;
  }

  /** A scroll by the user or by script. */
  set(top: number): void {
    const next = this.wholePixels ? Math.round(top) : top;
    if (next === this.top) return;
    this.top = next;
    this.eventDue = true;
  }

  /** The scroll event of an earlier change, reporting the fractional line at the top. */
  deliver(report: (line: number) => void): void {
    if (!this.eventDue) return;
    this.eventDue = false;
    report(this.top / this.pixelsPerLine);
  }
}

let frameCallbacks: FrameRequestCallback[] = [];

beforeEach(() => {
  frameCallbacks = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frameCallbacks.push(callback));
});

afterEach(() => {
  vi.unstubAllGlobals();
});

function setUp({ wholePixels = true, sync = true, shown = ['source', 'preview'] as ScrollSide[], sourceAtNextFrame = false } = {}) {
  // Lines of unequal height on the two sides, so that a line relayed back lands elsewhere.
  const panes: Record<ScrollSide, FakePane> = {
    source: new FakePane(26, wholePixels, sourceAtNextFrame),
    preview: new FakePane(37.3, wholePixels),
  };
  const settings = { sync };
  const relay = createScrollRelay({
    enabled: () => settings.sync,
    pane: (side) => (shown.includes(side) ? panes[side] : null),
  });
  /** One animation frame: the scroll events of earlier changes first, then its callbacks. */
  function frame(): void {
    for (const side of ['source', 'preview'] as const) panes[side].deliver((line) => relay.report(side, line));
    const due = frameCallbacks;
    frameCallbacks = [];
    for (const callback of due) callback(performance.now());
  }
  const frames = (n: number) => Array.from({ length: n }, frame);
  return { panes, relay, settings, frames };
}

describe('the scroll relay', () => {
  it.each([
    ['whole-pixel positions (WebKitGTK)', true],
    ['fractional positions (Chromium)', false],
  ])('relays one user scroll once and drops the echo that comes after the frame: %s', (_case, wholePixels) => {
    const { panes, frames } = setUp({ wholePixels });
    panes.source.set(1003);
    frames(10);
    expect(panes.preview.scrolledTo).toEqual([1003 / 26]);
    expect(panes.source.scrolledTo).toEqual([]);
    expect(panes.source.top).toBe(1003);
  });

  it('relays every user scroll of a wheel run, each once, in both directions', () => {
    const { panes, frames } = setUp();
    for (const top of [100, 200, 300]) {
      panes.source.set(top);
      frames(1);
    }
    frames(3);
    panes.preview.set(900);
    frames(5);
    expect(panes.preview.scrolledTo).toEqual([100 / 26, 200 / 26, 300 / 26]);
    expect(panes.source.scrolledTo).toEqual([900 / 37.3]);
    expect(panes.preview.top).toBe(900);
  });

  it('lets the user scroll the other side once its echo has come', () => {
    const { panes, frames } = setUp();
    panes.source.set(520);
    frames(2);
    panes.preview.set(50);
    frames(2);
    expect(panes.source.scrolledTo).toEqual([50 / 37.3]);
  });

  it('drops the echo of a pane that scrolls at its next frame', () => {
    const { panes, frames } = setUp({ sourceAtNextFrame: true });
    panes.preview.set(1501);
    frames(10);
    expect(panes.source.scrolledTo).toEqual([1501 / 37.3]);
    expect(panes.source.top).toBe(Math.round((1501 / 37.3) * 26));
    expect(panes.preview.scrolledTo).toEqual([]);
    expect(panes.preview.top).toBe(1501);
    panes.source.set(52);
    frames(3);
    expect(panes.preview.scrolledTo).toEqual([2]);
  });

  it('drops a second scroll event at the position the relay put a pane', () => {
    const { panes, relay, frames } = setUp();
    panes.source.set(520);
    frames(3);
    // WebKitGTK may send one more event for the same change
    relay.report('preview', panes.preview.top / 37.3);
    frames(3);
    expect(panes.source.scrolledTo).toEqual([]);
    panes.preview.set(800);
    frames(3);
    expect(panes.source.scrolledTo).toEqual([800 / 37.3]);
  });

  // A pane that stays where it was sends no scroll event: nothing may wait for one, or the user's
  // next scroll of that pane is taken for an echo and never relayed.
  type Setup = ReturnType<typeof setUp>;
  const restoreInPlace = ({ panes, relay }: Setup) =>
    relay.withoutScrollRelay(() => {
      panes.source.scrollToLine(panes.source.top / 26);
      panes.preview.set(panes.preview.top);
    });
  it.each([
    ['a restore that leaves both panes where they were', false, restoreInPlace],
    ['a restore that leaves a next-frame source where it was', true, restoreInPlace],
    [
      'a relayed line that a next-frame source already shows',
      true,
      ({ panes, settings, frames }: Setup) => {
        settings.sync = false;
        panes.preview.set(0);
        frames(2);
        settings.sync = true;
        panes.preview.set(373); // line 10, where the source already stands
      },
    ],
  ] as const)('relays the next user scroll after %s', (_case, sourceAtNextFrame, leaveInPlace) => {
    const setup = setUp({ sourceAtNextFrame });
    const { panes, frames } = setup;
    panes.source.set(260);
    frames(4);
    leaveInPlace(setup);
    frames(4);
    expect(panes.source.top).toBe(260);
    panes.source.set(520);
    frames(3);
    expect(panes.preview.scrolledTo.at(-1)).toBe(20);
    expect(panes.preview.top).toBe(Math.round(20 * 37.3));
  });

  it('relays nothing while syncScroll is off', () => {
    const { panes, frames } = setUp({ sync: false });
    panes.source.set(700);
    panes.preview.set(300);
    frames(3);
    expect(panes.preview.scrolledTo).toEqual([]);
    expect(panes.source.scrolledTo).toEqual([]);
    expect(panes.preview.top).toBe(300);
  });

  it('relays nothing towards an editor that is not shown', () => {
    const { panes, frames } = setUp({ shown: ['source'] });
    panes.source.set(700);
    frames(3);
    expect(panes.preview.scrolledTo).toEqual([]);
    expect(panes.preview.top).toBe(0);
  });

  it('runs a restore without relaying the scrolls it causes', () => {
    const { panes, relay, frames } = setUp();
    relay.withoutScrollRelay(() => {
      panes.source.set(260);
      panes.preview.set(2000);
    });
    frames(5);
    expect([panes.source.scrolledTo, panes.preview.scrolledTo]).toEqual([[], []]);
    expect([panes.source.top, panes.preview.top]).toEqual([260, 2000]);
    panes.source.set(520);
    frames(2);
    expect(panes.preview.scrolledTo).toEqual([20]);
  });

  it('drops the echoes of a restored pane that reads back an estimate first and reaches its aim a frame later', () => {
    const { panes, relay, frames } = setUp();
    relay.withoutScrollRelay(
      () => {
        // the source editor scrolls by estimated line heights at once and corrects once it has measured
        panes.source.set(8377);
        requestAnimationFrame(() => panes.source.set(8221));
        panes.preview.set(8765);
      },
      { source: 8221, preview: 8765 },
    );
    frames(5);
    expect([panes.source.scrolledTo, panes.preview.scrolledTo]).toEqual([[], []]);
    expect([panes.source.top, panes.preview.top]).toEqual([8221, 8765]);
    panes.source.set(520);
    frames(2);
    expect(panes.preview.scrolledTo).toEqual([20]);
  });
});
