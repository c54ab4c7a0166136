// Where the outline of the table cell holding the caret is drawn. The page's editing host is the
// whole article, so the focus never sits inside a cell and `:focus-within` never marks one; the
// outline is drawn over the page instead, which leaves the page's markup (and so its Markdown) alone.

export interface OutlineBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

type Rect = Pick<DOMRect, 'left' | 'top' | 'right' | 'bottom'>;

/** The part of the cell's box that the article shows, in viewport pixels; null when none of it shows. */
export function visibleCellBox(cell: Rect, article: Rect): OutlineBox | null {
  const left = Math.max(cell.left, article.left);
  const top = Math.max(cell.top, article.top);
  const right = Math.min(cell.right, article.right);
  const bottom = Math.min(cell.bottom, article.bottom);
  if (right <= left || bottom <= top) return null;
  return { left, top, width: right - left, height: bottom - top };
}
