import { describe, expect, it } from 'vitest';
import { cellAt, menuCellAt, tableMenuEntries } from './tableMenu';

function article(html: string): HTMLElement {
  const element = document.createElement('article');
  element.innerHTML = html;
  document.body.replaceChildren(element);
  return element;
}

/** The keys of the entries that are disabled. */
const disabledKeys = (cell: Element) =>
  tableMenuEntries(cell).flatMap((entry) => ('disabled' in entry && entry.disabled ? [entry.key] : []));

const TWO_BY_TWO = '<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>c</td><td></td></tr></tbody></table>';

describe('tableMenuEntries', () => {
  it('lists the ten entries in order with their dividers', () => {
    const page = article(TWO_BY_TWO);
    expect(tableMenuEntries(page.querySelector('td')!).map((entry) => ('label' in entry ? entry.label : entry.key))).toEqual([
      '上方插入行', '下方插入行', 'd1', '左侧插入列', '右侧插入列', 'd2', '删除行', '删除列', 'd3', '清除单元格',
    ]);
  });

  it.each([
    ['a header cell', TWO_BY_TWO, 'th', ['row-before']],
    ['a body cell with text', TWO_BY_TWO, 'td', []],
    ['an empty body cell', TWO_BY_TWO, 'td:last-child', ['clear-cell']],
    ['a one-row table', '<table><tr><td>a</td><td>b</td></tr></table>', 'td', ['row-before', 'delete-row']],
    ['a one-column table', '<table><tr><th>a</th></tr><tr><td>b</td></tr></table>', 'td', ['delete-column']],
    ['a cell of spaces', '<table><tr><th>a</th></tr><tr><td> \n </td></tr></table>', 'td', ['delete-column', 'clear-cell']],
    ['a cell holding only a formula', '<table><tr><th>a</th><th>b</th></tr><tr><td><span class="quillbay-katex">x</span></td><td>y</td></tr></table>', 'td', []],
  ])('disables for %s: %j', (_, html, selector, disabled) => {
    const page = article(html);
    expect(disabledKeys(page.querySelector(selector)!)).toEqual(disabled);
  });
});

describe('the current cell', () => {
  const page = () =>
    article(`<p>outside</p>${TWO_BY_TWO.replace('<td>c</td>', '<td><b>bold</b> c</td>')}<table><tr><td colspan="2">m</td></tr><tr><td>n</td></tr></table>`);

  it('is the cell of a text node, of an element inside the cell, of a merged cell too, or none outside the article or a cell', () => {
    const root = page();
    const bodyCell = root.querySelectorAll('td')[0]!;
    expect(cellAt(bodyCell.lastChild, root)).toBe(bodyCell);
    expect(cellAt(bodyCell.querySelector('b')!.firstChild, root)).toBe(bodyCell);
    expect(cellAt(bodyCell.querySelector('b'), root)).toBe(bodyCell);
    // Tab and paste then find the table refused; the cell still counts, so the key does nothing.
    const merged = root.querySelector('td[colspan]')!;
    expect(cellAt(merged.firstChild, root)).toBe(merged);
    expect(cellAt(root.querySelector('p')!.firstChild, root)).toBeNull();
    const elsewhere = document.createElement('table');
    elsewhere.innerHTML = '<tr><td>x</td></tr>';
    document.body.append(elsewhere);
    expect(cellAt(elsewhere.querySelector('td'), root)).toBeNull();
    expect(cellAt(null, root)).toBeNull();
  });

  it('opens the menu only on a cell of a simple table', () => {
    const root = page();
    const [simple, , merged, ofMerged] = root.querySelectorAll('td');
    expect(menuCellAt(simple!.querySelector('b'), root)).toBe(simple);
    expect(menuCellAt(merged!, root)).toBeNull();
    expect(menuCellAt(ofMerged!, root)).toBeNull();
    expect(menuCellAt(root.querySelector('p'), root)).toBeNull();
  });
});
