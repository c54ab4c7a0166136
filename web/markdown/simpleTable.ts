/**
 * A simple table has no merged cell and no nested table: only such a table becomes a pipe table,
 * takes Tab navigation and grid paste, and opens the preview's table menu.
 */
export function isSimpleTable(table: Element): boolean {
  return table.querySelector('[colspan], [rowspan], table') === null;
}
