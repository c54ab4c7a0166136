import { describe, expect, it } from 'vitest';
import { BlockHeights } from './blockHeights';
import { planWindow } from './viewWindow';

// 100 blocks of 100 px; a view of 300 px: it fills one view height around it and keeps three
// (a block that touches an edge counts as inside).
const heights = new BlockHeights(Array.from({ length: 100 }, () => 100));
const range = (first: number, last: number) => Array.from({ length: last - first + 1 }, (_, index) => first + index);
const none = () => false;

describe('planWindow', () => {
  it.each([
    // view top, filled before → fill (view first, then outwards), empty
    ['at the start', 0, [], [0, 1, 2, 3, 4, 5, 6], []],
    ['in the middle', 5000, [], [50, 51, 52, 53, 54, 49, 55, 48, 56, 47], []],
    ['at the end', 9700, [], [97, 98, 99, 96, 95, 94], []],
    ['after a small scroll', 5100, range(47, 56), [57], []],
    ['after a jump from the start', 9700, range(0, 6), [97, 98, 99, 96, 95, 94], range(0, 6)],
    ['with blocks kept inside the wider margin', 5000, [40, 41, 62, 63], [50, 51, 52, 53, 54, 49, 55, 48, 56, 47], [40, 63]],
  ])('%s', (_name, top, filled, fill, empty) => {
    expect(planWindow(heights, { top, height: 300 }, filled, none)).toEqual({ fill, empty });
  });

  it('never empties a pinned block, however far', () => {
    const plan = planWindow(heights, { top: 9700, height: 300 }, [3, 4, 98], (index) => index === 4);
    expect(plan.empty).toEqual([3]);
  });

  it('fills the blocks without a height at the top edge of the window too', () => {
    const withEmpty = new BlockHeights([0, 0, 100, 0, 100, 100, 100, 100, 100, 100]);
    expect(planWindow(withEmpty, { top: 0, height: 100 }, [], none).fill.slice(0, 3)).toEqual([0, 1, 2]);
    expect(planWindow(withEmpty, { top: 100, height: 100 }, [], none).fill).toEqual([3, 4, 5, 6, 2, 1, 0]);
  });

  it('plans nothing without blocks, and empties everything then', () => {
    expect(planWindow(new BlockHeights(), { top: 0, height: 300 }, [2], none)).toEqual({ fill: [], empty: [2] });
  });
});
