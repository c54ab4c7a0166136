import { describe, expect, it } from 'vitest';
import { lineAtScroll, scrollTopForLine, type BlockPosition } from './scrollMapping';

// Three blocks: lines 0–2 at 0 px, lines 2–6 at 100 px, line 6–8 at 300 px; the page is 500 px high.
const positions: BlockPosition[] = [
  { line: 0, endLine: 2, top: 0 },
  { line: 2, endLine: 6, top: 100 },
  { line: 6, endLine: 8, top: 300 },
];
const HEIGHT = 500;

describe('lineAtScroll', () => {
  it.each([
    [0, 0],
    [50, 1],
    [100, 2],
    [101, 2.02], // within one px of the next top the block before still counts
    [200, 4],
    [300, 6],
    [400, 7], // below the last block's top: its line plus its span, up to the page height
    [500, 8],
    [900, 8], // clamped
  ])('scrollTop %d reports line %d', (scrollTop, line) => {
    expect(lineAtScroll(positions, scrollTop, HEIGHT)).toBeCloseTo(line, 5);
  });

  it('reports the first block above its top, at least one line for a block that spans none, and nothing without blocks', () => {
    expect(lineAtScroll([{ line: 3, endLine: 5, top: 40 }, ...positions.slice(1)], 0, HEIGHT)).toBe(3);
    expect(lineAtScroll([{ line: 4, endLine: 4, top: 0 }], 50, 100)).toBe(4.5);
    expect(lineAtScroll([], 10, HEIGHT)).toBeUndefined();
  });
});

describe('scrollTopForLine', () => {
  it.each([
    [-3, 0], // before the first block's line: its top
    [0, 0],
    [1, 50],
    [2, 100],
    [4, 200],
    [6, 300],
    [7, 400], // past the last block's line: towards the page height
    [8, 500],
    [20, 500],
  ])('line %d scrolls to %d', (line, top) => {
    expect(scrollTopForLine(positions, line, HEIGHT)).toBeCloseTo(top, 5);
  });

  it('is undone by lineAtScroll between block tops', () => {
    for (const line of [0.5, 2.25, 5.9, 6.5]) {
      expect(lineAtScroll(positions, scrollTopForLine(positions, line, HEIGHT)!, HEIGHT)).toBeCloseTo(line, 5);
    }
    expect(scrollTopForLine([], 3, HEIGHT)).toBeUndefined();
  });
});
