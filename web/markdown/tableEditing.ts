// Table edits inside the editable preview: Tab between cells, rows and columns from the table menu,
// and tab-separated text pasted as a grid. Each helper reports a refusal by its result (null or
// false) and then has changed nothing.
import { isSimpleTable } from './simpleTable';

export type TablePosition = 'row-before' | 'row-after' | 'column-before' | 'column-after';

const isRow = (element: Element): boolean => element.localName === 'tr';
const isCell = (element: Element): boolean => element.localName === 'td' || element.localName === 'th';

/**
 * The table's rows in row order: those of its header sections, then those of its body sections and
 * those placed directly in the table, in document order, then those of its footer sections.
 */
export function tableRows(table: Element): Element[] {
  const header: Element[] = [];
  const body: Element[] = [];
  const footer: Element[] = [];
  for (const child of table.children) {
    if (isRow(child)) body.push(child);
    else if (child.localName === 'thead') header.push(...[...child.children].filter(isRow));
    else if (child.localName === 'tbody') body.push(...[...child.children].filter(isRow));
    else if (child.localName === 'tfoot') footer.push(...[...child.children].filter(isRow));
  }
  return [...header, ...body, ...footer];
}

/** The cells (`td` and `th`) of a row, in order; a cell's index is its place here. */
export function rowCells(row: Element): Element[] {
  return [...row.children].filter(isCell);
}

interface CellPlace {
  table: Element;
  row: Element;
  rows: Element[];
  rowIndex: number;
  cellIndex: number;
}

/** Where a cell stands: its table, its row and both indexes; null when it is no cell of a table's row. */
export function locateCell(cell: Element): CellPlace | null {
  const table = cell.closest('table');
  const row = cell.closest('tr');
  if (table === null || row === null) return null;
  const rows = tableRows(table);
  const rowIndex = rows.indexOf(row);
  const cellIndex = rowCells(row).indexOf(cell);
  if (rowIndex < 0 || cellIndex < 0) return null;
  return { table, row, rows, rowIndex, cellIndex };
}

/** A new cell holding one line break, so that it has height and takes the caret. */
function emptyCell(document: Document, name: 'td' | 'th'): HTMLElement {
  const cell = document.createElement(name);
  cell.append(document.createElement('br'));
  return cell;
}

/** Puts a collapsed caret at the start of the cell and scrolls it into view. */
export function placeCaretInCell(cell: Element): void {
  const document = cell.ownerDocument;
  const range = document.createRange();
  range.selectNodeContents(cell);
  range.collapse(true);
  const selection = document.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
  if (typeof cell.scrollIntoView === 'function') cell.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

/**
 * The cell that Tab (forwards) or Shift+Tab (backwards) moves to. Backwards from the first cell gives
 * that cell; forwards from the last cell adds a row and gives its first `td`.
 */
export function adjacentTableCell(cell: Element, backwards = false): Element | null {
  const table = cell.closest('table');
  if (table === null || !isSimpleTable(table)) return null;
  const cells = tableRows(table).flatMap(rowCells);
  const index = cells.indexOf(cell);
  if (index < 0) return null;
  if (backwards) return cells[Math.max(0, index - 1)]!;
  if (index + 1 < cells.length) return cells[index + 1]!;
  const added = insertTableLine(cell, 'row-after');
  return added?.closest('tr')?.querySelector(':scope > td') ?? null;
}

function insertRow(place: CellPlace, position: 'row-before' | 'row-after'): Element | null {
  const { table, row, rowIndex, cellIndex } = place;
  if (position === 'row-before' && rowIndex === 0) return null;
  const document = table.ownerDocument;
  const newRow = document.createElement('tr');
  for (const model of rowCells(row)) {
    const cell = emptyCell(document, 'td');
    const alignment = (model as HTMLElement).style?.textAlign;
    if (alignment) cell.style.textAlign = alignment;
    newRow.append(cell);
  }
  if (row.parentElement?.localName === 'thead') {
    // Nothing goes between header rows: the new row opens the first body section.
    let body = [...table.children].find((child) => child.localName === 'tbody');
    if (body === undefined) {
      body = document.createElement('tbody');
      row.parentElement.after(body);
    }
    body.prepend(newRow);
  } else if (position === 'row-before') {
    row.before(newRow);
  } else {
    row.after(newRow);
  }
  return rowCells(newRow)[cellIndex] ?? null;
}

function insertColumn(place: CellPlace, position: 'column-before' | 'column-after'): Element {
  const { table, row, rows, cellIndex } = place;
  const document = table.ownerDocument;
  const at = position === 'column-before' ? cellIndex : cellIndex + 1;
  let result: Element | null = null;
  rows.forEach((each, index) => {
    const cell = emptyCell(document, index === 0 ? 'th' : 'td');
    const before = rowCells(each)[at];
    if (before === undefined) each.append(cell);
    else before.before(cell);
    if (each === row) result = cell;
  });
  return result!;
}

/**
 * Inserts a row or column next to the cell and gives the new cell the caret should go to: the new
 * row's cell in the cell's column, or the new column's cell in the cell's row; null when nothing was
 * inserted (no row above the header row).
 */
export function insertTableLine(cell: Element, position: TablePosition): Element | null {
  const place = locateCell(cell);
  if (place === null) return null;
  return position === 'row-before' || position === 'row-after' ? insertRow(place, position) : insertColumn(place, position);
}

/** Removes the cell's row (a header row too); false for the table's last row. */
export function deleteTableRow(cell: Element): boolean {
  const place = locateCell(cell);
  if (place === null || place.rows.length <= 1) return false;
  place.row.remove();
  return true;
}

/** Removes the cell's column from every row that has a cell there; false when the first row has one cell. */
export function deleteTableColumn(cell: Element): boolean {
  const place = locateCell(cell);
  if (place === null || rowCells(place.rows[0]!).length <= 1) return false;
  for (const row of place.rows) rowCells(row)[place.cellIndex]?.remove();
  return true;
}

/** Tab-separated text as lines of values: CR LF and lone CR read as LF, one final LF dropped. */
function parseTableGrid(text: string): string[][] {
  const lines = text.replace(/\r\n?/g, '\n').replace(/\n$/, '');
  return lines.split('\n').map((line) => line.split('\t'));
}

/**
 * Writes tab-separated text into the table from the cell on, one value a cell, widening and
 * lengthening the table as needed; false, with nothing changed, when the text holds no TAB or the
 * table is no simple table. A table whose first or last row has no cell cannot grow and is refused;
 * a value whose cell a shorter row lacks is skipped.
 */
export function pasteTableGrid(cell: Element, text: string): boolean {
  const table = cell.closest('table');
  if (table === null || !isSimpleTable(table) || !text.includes('\t')) return false;
  const place = locateCell(cell);
  if (place === null) return false;
  const firstRow = place.rows[0]!;
  const lastRow = place.rows[place.rows.length - 1]!;
  if (rowCells(firstRow).length === 0 || rowCells(lastRow).length === 0) return false;

  const grid = parseTableGrid(text);
  const width = place.cellIndex + grid.reduce((widest, values) => Math.max(widest, values.length), 0);
  while (rowCells(firstRow).length < width) insertTableLine(rowCells(firstRow).at(-1)!, 'column-after');
  let rows = tableRows(table);
  while (rows.length < place.rowIndex + grid.length) {
    insertTableLine(rowCells(rows.at(-1)!)[0]!, 'row-after');
    rows = tableRows(table);
  }
  grid.forEach((values, line) => {
    const cells = rowCells(rows[place.rowIndex + line]!);
    values.forEach((value, offset) => {
      const target = cells[place.cellIndex + offset];
      if (target !== undefined) target.textContent = value;
    });
  });
  return true;
}
