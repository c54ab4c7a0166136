import { describe, expect, it } from 'vitest';
import { BlockHeights } from './blockHeights';
import { blockColumn, lineAtScroll, scrollTopForLine } from './scrollMapping';

// Three blocks: lines 0–2 at 0 px, lines 2–6 at 100 px, line 6–8 at 300 px, the last 200 px high.
const LINES = [
  { line: 0, endLine: 2 },
  { line: 2, endLine: 6 },
  { line: 6, endLine: 8 },
];
const column = blockColumn(LINES, new BlockHeights([100, 200, 200]), 0);

describe('lineAtScroll', () => {
  it.each([
    [0, 0],
    [50, 1],
    [100, 2],
    [99.5, 2], // a top within one px below counts as the top
    [101, 2.02],
    [200, 4],
    [300, 6],
    [400, 7], // within the last block: its line plus its span
    [500, 8],
    [900, 8], // clamped
  ])('scrollTop %d reports line %d', (scrollTop, line) => {
    expect(lineAtScroll(column, scrollTop)).toBeCloseTo(line, 5);
  });

  it('reports the first block above its top, at least one line for a block that spans none, and nothing without blocks', () => {
    expect(lineAtScroll(blockColumn([{ line: 3, endLine: 5 }], new BlockHeights([100]), 40), 0)).toBe(3);
    expect(lineAtScroll(blockColumn([{ line: 4, endLine: 4 }], new BlockHeights([100]), 0), 50)).toBe(4.5);
    expect(lineAtScroll(blockColumn([], new BlockHeights([]), 0), 10)).toBeUndefined();
  });

  it('passes over blocks without a height (a definition) to the block shown there', () => {
    const withDefinition = blockColumn([{ line: 0, endLine: 2 }, { line: 2, endLine: 3 }, { line: 3, endLine: 5 }], new BlockHeights([100, 0, 100]), 0);
    expect(lineAtScroll(withDefinition, 150)).toBeCloseTo(4, 5);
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
    [7, 400], // past the last block's line: towards the last block's bottom
    [8, 500],
    [20, 500],
  ])('line %d scrolls to %d', (line, top) => {
    expect(scrollTopForLine(column, line)).toBeCloseTo(top, 5);
  });

  it('is undone by lineAtScroll, with the page padding above the first block', () => {
    const padded = blockColumn(LINES, new BlockHeights([100, 200, 200]), 42);
    for (const line of [0.5, 2.25, 5.9, 6.5]) {
      expect(lineAtScroll(padded, scrollTopForLine(padded, line)!)).toBeCloseTo(line, 5);
    }
    expect(scrollTopForLine(blockColumn([], new BlockHeights([]), 0), 3)).toBeUndefined();
  });
});
