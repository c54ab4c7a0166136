import { describe, expect, it } from 'vitest';
import { lineAtScroll, sourceLineHeight, type LineBox } from './lines';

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

describe('scroll positions as lines', () => {
  // line 0 one row, line 1 three rows, line 2 one row, at 20 px a row
  const boxes: LineBox[] = [
    { line: 0, top: 0, height: 20 },
    { line: 1, top: 20, height: 60 },
    { line: 2, top: 80, height: 20 },
  ];
  const boxAt = (height: number) => boxes.find((box) => height < box.top + box.height) ?? boxes.at(-1)!;

  it.each([
    [0, 0],
    [18, 0],
    [28, 0.5],
    [38, 1],
    [68, 1.5],
    [108, 2.5],
    // below the last line: the end of the last line
    [500, 3],
  ])('scrollTop %i is line %d', (scrollTop, line) => {
    expect(lineAtScroll(scrollTop, boxAt)).toBeCloseTo(line, 10);
  });
});
