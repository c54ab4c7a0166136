import { describe, expect, it } from 'vitest';
import { BlockHeights } from './blockHeights';

describe('BlockHeights', () => {
  it('gives tops as running sums, and the block at an offset, past blocks without a height', () => {
    const heights = new BlockHeights([10, 0, 30, 5]);
    expect([0, 1, 2, 3, 4].map((index) => heights.top(index))).toEqual([0, 10, 10, 40, 45]);
    expect(heights.total).toBe(45);
    expect([-5, 0, 9.9, 10, 39, 40, 44, 45, 1000].map((offset) => heights.indexAt(offset))).toEqual([0, 0, 0, 2, 2, 3, 3, 3, 3]);
    expect(new BlockHeights().indexAt(5)).toBe(0);
  });

  it('keeps tops and lookups true after heights change and blocks are spliced in and out', () => {
    const reference = Array.from({ length: 37 }, (_, index) => (index * 7) % 11);
    const heights = new BlockHeights(reference);
    const check = () => {
      let top = 0;
      reference.forEach((height, index) => {
        expect(heights.top(index)).toBe(top);
        if (height > 0) expect(heights.indexAt(top + height / 2)).toBe(index);
        top += height;
      });
      expect(heights.total).toBe(top);
    };
    expect(heights.set(5, 20)).toBe(20 - reference[5]!);
    reference[5] = 20;
    check();
    heights.splice(3, 4, [1, 2]);
    reference.splice(3, 4, 1, 2);
    check();
    heights.splice(reference.length, 0, [9]);
    reference.push(9);
    check();
    expect(heights.toArray()).toEqual(reference);
  });
});
