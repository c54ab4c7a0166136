import { describe, expect, it, vi } from 'vitest';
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

  function drag() {
    const followed: number[] = [];
    const store = vi.fn();
    startSplitDrag({ area: () => area, follow: (ratio) => followed.push(ratio), store });
    return { followed, store };
  }

  it.each([
    ['the pointer-up', () => window.dispatchEvent(new PointerEvent('pointerup'))],
    ['a pointer-cancel', () => window.dispatchEvent(new PointerEvent('pointercancel'))],
    ['the window losing the focus', () => window.dispatchEvent(new FocusEvent('blur'))],
    ['a move without the primary button', () => move(600, 0)],
  ])('follows each move without storing, and ends at %s: once stored, every listener gone', (_, finish) => {
    const { followed, store } = drag();
    move(200);
    move(475);
    expect(followed).toEqual([30, 47.5]);
    expect(store).not.toHaveBeenCalled();
    finish();
    expect(store).toHaveBeenCalledOnce();
    // every listener is gone: nothing more follows or stores
    move(650);
    for (const type of ['pointerup', 'pointercancel']) window.dispatchEvent(new PointerEvent(type));
    window.dispatchEvent(new FocusEvent('blur'));
    expect(followed).toEqual([30, 47.5]);
    expect(store).toHaveBeenCalledOnce();
  });

  it('does nothing without an editing area', () => {
    const store = vi.fn();
    startSplitDrag({ area: () => null, follow: vi.fn(), store });
    window.dispatchEvent(new PointerEvent('pointerup'));
    expect(store).not.toHaveBeenCalled();
  });
});
