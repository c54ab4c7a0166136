// A test-only page: the find and table helpers of the Markdown engine, run against markup that the
// browser tests and the find benchmark put into the page, or Markdown rendered as the preview renders it.
import * as find from '../../../markdown/find';
import { renderMarkdown } from '../../../markdown/render';
import * as tableEditing from '../../../markdown/tableEditing';

export interface RangeDescription {
  start: [string, number];
  end: [string, number];
  text: string;
}

export type TableAction =
  | ['adjacent', boolean]
  | ['paste', string]
  | ['deleteRow']
  | ['deleteColumn']
  | ['insert', tableEditing.TablePosition];

export interface TableOutcome {
  /** The markup after the action; a cell that the action gave back carries `data-result`. */
  html: string;
  result: boolean | 'cell' | null;
  /** For a cell result: whether `placeCaretInCell` left a collapsed caret at its start, on a cell with height. */
  caret: boolean | null;
}

export interface FindTableHarness {
  find: typeof find;
  tableEditing: typeof tableEditing;
  root: HTMLElement;
  /** Renders Markdown of an untitled document into the page's article, as the preview shows it. */
  render(markdown: string): Promise<void>;
  /** The ranges `findRangesInDom` gives for `query` over `html` put into the page's article. */
  describeRanges(html: string, query: string, caseSensitive?: boolean, rootAttributes?: Record<string, string>): RangeDescription[];
  /** Runs a table helper on the element marked `data-here` (the mark is removed first). */
  runTableAction(html: string, action: TableAction): TableOutcome;
}

declare global {
  interface Window {
    findTableHarness: FindTableHarness;
  }
}

const root = document.getElementById('root')!;

function setRoot(html: string, attributes: Record<string, string> = {}): void {
  for (const name of root.getAttributeNames()) if (name !== 'id') root.removeAttribute(name);
  for (const [name, value] of Object.entries(attributes)) root.setAttribute(name, value);
  root.innerHTML = html;
}

function caretAtStartOf(cell: Element): boolean {
  tableEditing.placeCaretInCell(cell);
  const selection = document.getSelection();
  if (selection === null || selection.rangeCount !== 1) return false;
  const range = selection.getRangeAt(0);
  return range.collapsed && range.startContainer === cell && range.startOffset === 0 && cell.getBoundingClientRect().height > 0;
}

window.findTableHarness = {
  find,
  tableEditing,
  root,
  async render(markdown) {
    setRoot(await renderMarkdown(markdown, null));
  },
  describeRanges(html, query, caseSensitive = false, rootAttributes = {}) {
    setRoot(html, rootAttributes);
    return find.findRangesInDom(root, query, caseSensitive).map((range) => ({
      start: [range.startContainer.textContent ?? '', range.startOffset],
      end: [range.endContainer.textContent ?? '', range.endOffset],
      text: range.toString(),
    }));
  },
  runTableAction(html, action) {
    setRoot(html, { contenteditable: 'true' });
    const cell = root.querySelector('[data-here]')!;
    cell.removeAttribute('data-here');
    let result: Element | boolean | null;
    switch (action[0]) {
      case 'adjacent':
        result = tableEditing.adjacentTableCell(cell, action[1]);
        break;
      case 'paste':
        result = tableEditing.pasteTableGrid(cell, action[1]);
        break;
      case 'deleteRow':
        result = tableEditing.deleteTableRow(cell);
        break;
      case 'deleteColumn':
        result = tableEditing.deleteTableColumn(cell);
        break;
      case 'insert':
        result = tableEditing.insertTableLine(cell, action[1]);
        break;
    }
    if (!(result instanceof Element)) return { html: root.innerHTML, result, caret: null };
    const caret = caretAtStartOf(result);
    result.setAttribute('data-result', '');
    return { html: root.innerHTML, result: 'cell', caret };
  },
};
