import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { splitRatioAt, startSplitDrag } from './splitDrag';

describe('splitRatioAt', () => {
  const area = { left: 100, width: 800 };
  it.each([
    ['left of the area', 0, 30],
    ['at the left edge', 100, 30],
    ['inside, with a fraction', 478, 47.25],
    ['at the right edge', 900, 70],
    ['right of the area', 2000, 70],
  ])('%s → %d', (_, x, ratio) => {
    expect(splitRatioAt(x, area)).toBe(ratio);
  });
});

describe('startSplitDrag', () => {
  const area = document.createElement('section');
  area.getBoundingClientRect = () => ({ left: 0, width: 1000, top: 0, height: 500, right: 1000, bottom: 500, x: 0, y: 0, toJSON: () => ({}) });
  const move = (clientX: number, buttons = 1) => window.dispatchEvent(new PointerEvent('pointermove', { clientX, buttons }));

  let frameCallbacks: FrameRequestCallback[] = [];
  beforeEach(() => {
    frameCallbacks = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frameCallbacks.push(callback));
    vi.stubGlobal('cancelAnimationFrame', (id: number) => delete frameCallbacks[id - 1]);
  });
  afterEach(() => vi.unstubAllGlobals());
  const nextFrame = () => {
    const due = frameCallbacks;
    frameCallbacks = [];
    for (const callback of due) callback?.(0);
  };

  function drag() {
    const calls: string[] = [];
    startSplitDrag({ area: () => area, follow: (ratio) => calls.push(`follow ${ratio}`), store: () => calls.push('store') });
    return calls;
  }

  it.each([
    ['the pointer-up', () => window.dispatchEvent(new PointerEvent('pointerup'))],
    ['a pointer-cancel', () => window.dispatchEvent(new PointerEvent('pointercancel'))],
    ['the window losing the focus', () => window.dispatchEvent(new FocusEvent('blur'))],
    ['a move without the primary button', () => move(600, 0)],
  ])('follows the latest move each frame without storing, and ends at %s: once stored, every listener gone', (_, finish) => {
    const calls = drag();
    move(200);
    nextFrame();
    move(300);
    move(475);
    nextFrame();
    nextFrame();
    expect(calls).toEqual(['follow 30', 'follow 47.5']);
    // a move the next frame has not shown yet is followed before the ratio is stored
    move(520);
    finish();
    expect(calls).toEqual(['follow 30', 'follow 47.5', 'follow 52', 'store']);
    // every listener is gone and no frame is left: nothing more follows or stores
    move(650);
    for (const type of ['pointerup', 'pointercancel']) window.dispatchEvent(new PointerEvent(type));
    window.dispatchEvent(new FocusEvent('blur'));
    nextFrame();
    expect(calls).toEqual(['follow 30', 'follow 47.5', 'follow 52', 'store']);
  });

  it('does nothing without an editing area', () => {
    const store = vi.fn();
    startSplitDrag({ area: () => null, follow: vi.fn(), store });
    window.dispatchEvent(new PointerEvent('pointerup'));
    expect(store).not.toHaveBeenCalled();
  });
});
