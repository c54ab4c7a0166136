import { describe, expect, it } from 'vitest';
import { visibleCellBox } from './caretCellOutline';

const rect = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom });
const ARTICLE = rect(100, 50, 900, 650);

describe('visibleCellBox', () => {
  it.each([
    ['a cell in sight', rect(200, 100, 300, 140), { left: 200, top: 100, width: 100, height: 40 }],
    ['a cell cut by the top of the view', rect(200, 30, 300, 70), { left: 200, top: 50, width: 100, height: 20 }],
    ['a cell of a table scrolled sideways past the right edge', rect(850, 100, 990, 140), { left: 850, top: 100, width: 50, height: 40 }],
    ['a cell scrolled above the view', rect(200, 0, 300, 50), null],
    ['a cell below the view', rect(200, 700, 300, 740), null],
  ])('%s', (_, cell, box) => {
    expect(visibleCellBox(cell, ARTICLE)).toEqual(box);
  });
});
