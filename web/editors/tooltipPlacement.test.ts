// Where an icon button's tooltip is held, for buttons in rows and columns near each window edge:
// the tooltip always lies wholly on one side of the button's box.
import { describe, expect, it } from 'vitest';
import { tooltipAnchor } from './tooltipPlacement';

const WIDTH = 1440;
const box = (left: number, top: number, size = 34) => ({ left, top, right: left + size, bottom: top + size });

describe('tooltipAnchor', () => {
  it.each([
    ['a row button with room above: above its top edge', box(600, 120), false, { placement: 'top', x: 617, y: 120 }],
    ['a row button just with room above', box(600, 50), false, { placement: 'top', x: 617, y: 50 }],
    ['a row button at the window top: below its bottom edge', box(600, 9), false, { placement: 'bottom', x: 617, y: 43 }],
    ['a row button near the left edge: aligned with its left edge', box(10, 9), false, { placement: 'bottom-start', x: 10, y: 43 }],
    ['a row button near the right edge: aligned with its right edge', box(1396, 120), false, { placement: 'top-end', x: 1430, y: 120 }],
    ['a row button reaching past the window\'s edges: aligned with the window\'s', box(-10, 120), false, { placement: 'top-start', x: 0, y: 120 }],
    ['a row button reaching past the right edge', box(1419, 120), false, { placement: 'top-end', x: 1440, y: 120 }],
    ['a column button in the left half: to its right', box(10, 9), true, { placement: 'right', x: 44, y: 26 }],
    ['a column button in the right half: to its left', box(1396, 300), true, { placement: 'left', x: 1396, y: 317 }],
  ])('%s', (_name, button, inColumn, anchor) => {
    expect(tooltipAnchor(button, inColumn, WIDTH)).toEqual(anchor);
  });
});
