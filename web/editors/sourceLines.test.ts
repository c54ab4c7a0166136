import { describe, expect, it } from 'vitest';
import {
  layoutGutter,
  lineAtScroll,
  lineOfOffset,
  lineStartOffset,
  normalizeLineBreaks,
  scrollTopForLine,
  sharedEnds,
  sourceLineHeight,
} from './sourceLines';

describe('line height', () => {
  it.each([
    [12, 20],
    [15, 26],
    [24, 41],
    [14, 24],
  ])('%i px gives %i px', (fontSize, lineHeight) => {
    expect(sourceLineHeight(fontSize)).toBe(lineHeight);
  });
});

describe('gutter rows', () => {
  it('numbers logical lines and leaves one empty row for each further visual row', () => {
    expect(layoutGutter([26, 78, 26], 26)).toEqual({ rows: ['1', '2', '', '', '3'], lineTops: [0, 26, 104, 130] });
  });

  it('rounds a height to whole rows, halves up, and never below one row', () => {
    expect(layoutGutter([39, 38, 0], 26).rows).toEqual(['1', '', '2', '3']);
  });

  it('shows a single 1 for no lines at all', () => {
    expect(layoutGutter([], 26)).toEqual({ rows: ['1'], lineTops: [0] });
  });
});

describe('scroll positions as lines', () => {
  // line 0 one row, line 1 three rows, line 2 one row, at 20 px a row
  const tops = [0, 20, 80, 100];

  it.each([
    [0, 0],
    [18, 0],
    [28, 0.5],
    [38, 1],
    [68, 1.5],
    [108, 2.5],
    [500, 3],
  ])('scrollTop %i is line %d', (scrollTop, line) => {
    expect(lineAtScroll(tops, scrollTop, 20)).toBeCloseTo(line, 10);
  });

  it('before anything was measured counts one row for the first line', () => {
    expect(lineAtScroll([0], 18, 20)).toBe(0);
    expect(lineAtScroll([0], 28, 20)).toBe(0.5);
    expect(lineAtScroll([0], 300, 20)).toBe(1);
  });

  it.each([
    [0, 0],
    [1, 20],
    [1.5, 50],
    [2.25, 85],
    // past the measured lines: one row each
    [5, 100],
  ])('line %d scrolls to %i', (line, top) => {
    expect(scrollTopForLine(tops, line, 20)).toBe(top);
  });
});

describe('lines and offsets', () => {
  const text = 'ab\n\ncd\nef';

  it.each([
    [0, 0],
    [1, 3],
    [2, 4],
    [3, 7],
    [9, text.length],
  ])('line %i starts at %i', (line, offset) => {
    expect(lineStartOffset(text, line)).toBe(offset);
  });

  it.each([
    [0, 0],
    [2, 0],
    [3, 1],
    [4, 2],
    [9, 3],
  ])('offset %i is on line %i', (offset, line) => {
    expect(lineOfOffset(text, offset)).toBe(line);
  });

  it('reads CR LF and lone CR as LF, and leaves other text alone', () => {
    expect(normalizeLineBreaks('a\r\nb\rc\n\r\nd')).toBe('a\nb\nc\n\nd');
    const plain = 'a\nb';
    expect(normalizeLineBreaks(plain)).toBe(plain);
  });

  it.each([
    [['a', 'b', 'c'], ['a', 'x', 'c'], { head: 1, tail: 1 }],
    [['a', 'b'], ['a', 'b'], { head: 2, tail: 0 }],
    [['a', 'a'], ['a', 'a', 'a'], { head: 2, tail: 0 }],
    [['a', 'b'], ['a', 'n', 'b'], { head: 1, tail: 1 }],
    [[], ['a'], { head: 0, tail: 0 }],
  ])('%j and %j share %j', (before, after, shared) => {
    expect(sharedEnds(before, after)).toEqual(shared);
  });
});
