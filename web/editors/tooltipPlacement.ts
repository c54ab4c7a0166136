// Where an icon button's tooltip is held. The library places a tooltip at a point, and when the
// window leaves no room on the side it was given it flips to the other side of that same point:
// at a button's edge that puts the tooltip over the button, where it takes the click. So the side
// is chosen here, from the button's box, and the library is told never to flip.
//
// In a row of buttons the tooltip goes above the button when the window leaves room for it, else
// below the button's bottom edge; either way it clears the neighbours to its left and right. In a
// column (the side rail), above and below are the neighbours, so it goes beside the button,
// towards the middle of the window. Near a window edge it is aligned with the button's edge (or
// the window's, for a button that reaches past it) instead of its middle, so that it stays inside
// the window.
import type { PopoverPlacement } from 'naive-ui';

export interface ButtonBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface TooltipAnchor {
  placement: PopoverPlacement;
  x: number;
  y: number;
}

/** The height a one-line tooltip and its arrow take beside a button. */
export const TOOLTIP_ROOM_PX = 50;
/** Half the width of a long label's tooltip: closer than this to a window edge, it aligns with the button's edge. */
export const TOOLTIP_HALF_WIDTH_PX = 100;

export function tooltipAnchor(box: ButtonBox, inColumn: boolean, viewportWidth: number): TooltipAnchor {
  const middleX = (box.left + box.right) / 2;
  if (inColumn) {
    const middleY = (box.top + box.bottom) / 2;
    return middleX <= viewportWidth / 2
      ? { placement: 'right', x: box.right, y: middleY }
      : { placement: 'left', x: box.left, y: middleY };
  }
  const side = box.top >= TOOLTIP_ROOM_PX ? 'top' : 'bottom';
  const y = side === 'top' ? box.top : box.bottom;
  if (middleX < TOOLTIP_HALF_WIDTH_PX) return { placement: `${side}-start`, x: Math.max(box.left, 0), y };
  if (middleX > viewportWidth - TOOLTIP_HALF_WIDTH_PX) return { placement: `${side}-end`, x: Math.min(box.right, viewportWidth), y };
  return { placement: side, x: middleX, y };
}
