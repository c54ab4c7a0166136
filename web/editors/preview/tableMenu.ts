// The editable preview's table menu and the cell that Tab and a grid paste act on, as functions of
// the page: the component holds the menu's state and the DOM events.
import { locateCell, rowCells, type TablePosition } from '../../markdown/tableEditing';
import { isSimpleTable } from '../../markdown/simpleTable';

export type TableMenuKey = TablePosition | 'delete-row' | 'delete-column' | 'clear-cell';

export type TableMenuEntry =
  | { type: 'divider'; key: 'd1' | 'd2' | 'd3' }
  | { label: string; key: TableMenuKey; disabled: boolean };

/** The menu's entries for the held cell, in order, each disabled where its action cannot apply. */
export function tableMenuEntries(cell: Element): TableMenuEntry[] {
  const place = locateCell(cell);
  const rows = place?.rows ?? [];
  const firstRowCells = rows[0] ? rowCells(rows[0]).length : 0;
  return [
    { label: '上方插入行', key: 'row-before', disabled: place?.rowIndex === 0 },
    { label: '下方插入行', key: 'row-after', disabled: false },
    { type: 'divider', key: 'd1' },
    { label: '左侧插入列', key: 'column-before', disabled: false },
    { label: '右侧插入列', key: 'column-after', disabled: false },
    { type: 'divider', key: 'd2' },
    { label: '删除行', key: 'delete-row', disabled: rows.length <= 1 },
    { label: '删除列', key: 'delete-column', disabled: firstRowCells <= 1 },
    { type: 'divider', key: 'd3' },
    { label: '清除单元格', key: 'clear-cell', disabled: (cell.textContent ?? '').trim() === '' },
  ];
}

/** The nearest th or td at or above `node`, when it is a cell inside `article`. */
export function cellAt(node: Node | null, article: Element): Element | null {
  const element = node instanceof Element ? node : (node?.parentElement ?? null);
  const cell = element?.closest('th, td') ?? null;
  return cell && article.contains(cell) ? cell : null;
}

/** The cell a right-click opens the menu on: a cell of a simple table inside the article. */
export function menuCellAt(target: EventTarget | null, article: Element): Element | null {
  if (!(target instanceof Element)) return null;
  const cell = cellAt(target, article);
  const table = cell?.closest('table');
  return cell && table && isSimpleTable(table) ? cell : null;
}
