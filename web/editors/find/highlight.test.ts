import { describe, expect, it } from 'vitest';
import { blocksInBand } from './highlight';

describe('blocksInBand', () => {
  // five blocks of 100 px with 20 px between them: 0–100, 120–220, 240–340, 360–460, 480–580
  const span = (index: number) => ({ top: index * 120, bottom: index * 120 + 100 });

  it.each([
    ['a band inside one block', 130, 200, { first: 1, last: 1 }],
    ['a band across three blocks', 50, 300, { first: 0, last: 2 }],
    ['a band in the gap between two blocks', 105, 115, null],
    ['a band touching the edges of two blocks', 100, 120, { first: 0, last: 1 }],
    ['a band above the page', -500, -10, null],
    ['a band below the page', 600, 900, null],
    ['a band over the whole page', -1000, 5000, { first: 0, last: 4 }],
  ])('%s', (_case, top, bottom, expected) => {
    expect(blocksInBand(5, span, top, bottom)).toEqual(expected);
  });

  it('measures only a few blocks of a long page', () => {
    let measured = 0;
    const counting = (index: number) => {
      measured += 1;
      return span(index);
    };
    expect(blocksInBand(100_000, counting, 120_000, 121_000)).toEqual({ first: 1000, last: 1008 });
    expect(measured).toBeLessThan(40);
  });

  it('finds nothing on an empty page', () => {
    expect(blocksInBand(0, span, 0, 1000)).toBeNull();
  });
});
