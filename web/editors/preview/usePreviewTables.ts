// Table editing inside the editable preview: the table menu's state (the held cell and where the
// menu shows), what each entry does, the causes that close it, Tab between cells and grid paste.
// The table operations themselves live in the Markdown engine; this decides when each runs and
// commits after every change, so that each table action is one undo step.
import { onBeforeUnmount, onMounted, ref, shallowRef } from 'vue';
import {
  deleteTableColumn,
  deleteTableRow,
  insertTableLine,
  adjacentTableCell,
  pasteTableGrid,
  placeCaretInCell,
} from '../../markdown/tableEditing';
import { cellAt, menuCellAt, tableMenuEntries, type TableMenuEntry } from './tableMenu';

export interface PreviewTablesHost {
  article(): HTMLElement | null;
  editable(): boolean;
  /** Records the page as edited and commits it without merging into the previous undo step. */
  commitEdit(): void;
}

export function usePreviewTables(host: PreviewTablesHost) {
  /** The cell the menu was opened on; the menu shows exactly while one is held. */
  const tableMenuCell = shallowRef<Element | null>(null);
  const menuX = ref(0);
  const menuY = ref(0);
  const menuEntries = shallowRef<TableMenuEntry[]>([]);
  /**
   * Set while the button press that opened the menu lasts: where the context menu comes with the
   * press (X11), its release would otherwise count as a click outside the new menu. The release
   * may name another button (WebKitGTK driven by WebDriver reports the primary one), so only the
   * next press ends it.
   */
  let openingPress = false;
  const onWindowMousedown = () => (openingPress = false);

  function closeMenu(): void {
    tableMenuCell.value = null;
  }

  function openMenu(event: MouseEvent): void {
    closeMenu();
    const page = host.article();
    if (!host.editable() || !page) return;
    const cell = menuCellAt(event.target, page);
    if (!cell) return; // the browser's own menu opens
    event.preventDefault();
    page.focus({ preventScroll: true });
    menuEntries.value = tableMenuEntries(cell);
    menuX.value = event.clientX;
    menuY.value = event.clientY;
    openingPress = (event.buttons & 2) !== 0;
    tableMenuCell.value = cell;
  }

  function clickOutside(): void {
    if (openingPress) openingPress = false;
    else closeMenu();
  }

  function chooseEntry(key: string | number): void {
    const cell = tableMenuCell.value;
    closeMenu();
    const page = host.article();
    if (!host.editable() || !cell || !page?.contains(cell)) return;
    switch (key) {
      case 'delete-row':
        if (deleteTableRow(cell)) host.commitEdit();
        break;
      case 'delete-column':
        if (deleteTableColumn(cell)) host.commitEdit();
        break;
      case 'clear-cell':
        cell.replaceChildren(cell.ownerDocument.createElement('br'));
        host.commitEdit();
        break;
      case 'row-before':
      case 'row-after':
      case 'column-before':
      case 'column-after': {
        const added = insertTableLine(cell, key);
        if (!added) return;
        page.focus({ preventScroll: true });
        const range = cell.ownerDocument.createRange();
        range.setStart(added, 0);
        const selection = cell.ownerDocument.getSelection();
        selection?.removeAllRanges();
        selection?.addRange(range);
        host.commitEdit();
        break;
      }
    }
  }

  /** The cell holding the selection's anchor, when it lies inside the article. */
  function currentCell(): Element | null {
    const page = host.article();
    return page ? cellAt(window.getSelection()?.anchorNode ?? null, page) : null;
  }

  /** Tab and Shift+Tab inside a cell; true when the key was the table's (its default prevented). */
  function moveByTab(event: KeyboardEvent): boolean {
    if (event.key !== 'Tab' || event.ctrlKey || event.altKey || event.metaKey || event.isComposing || !host.editable()) return false;
    const cell = currentCell();
    if (!cell) return false;
    event.preventDefault();
    const next = adjacentTableCell(cell, event.shiftKey);
    if (!next) return true; // a table with merged cells: the key does nothing
    placeCaretInCell(next);
    host.commitEdit();
    return true;
  }

  /** Tab-separated text pasted into a cell fills the table; anything else pastes as the browser does. */
  function pasteGrid(event: ClipboardEvent): void {
    if (!host.editable()) return;
    const cell = currentCell();
    if (!cell) return;
    if (pasteTableGrid(cell, event.clipboardData?.getData('text/plain') ?? '')) {
      event.preventDefault();
      host.commitEdit();
    }
  }

  // Capture phase, so that Escape closes the menu before any other handler sees the key.
  const onWindowKeydown = (event: KeyboardEvent) => event.key === 'Escape' && closeMenu();
  onMounted(() => {
    window.addEventListener('keydown', onWindowKeydown, true);
    window.addEventListener('resize', closeMenu);
    window.addEventListener('mousedown', onWindowMousedown, true);
  });
  onBeforeUnmount(() => {
    window.removeEventListener('keydown', onWindowKeydown, true);
    window.removeEventListener('resize', closeMenu);
    window.removeEventListener('mousedown', onWindowMousedown, true);
  });

  return {
    menu: { cell: tableMenuCell, x: menuX, y: menuY, entries: menuEntries },
    closeMenu,
    openMenu,
    clickOutside,
    chooseEntry,
    /** While the menu holds a cell a blur does not commit: the chosen action does. */
    holdsCell: () => tableMenuCell.value !== null,
    moveByTab,
    pasteGrid,
  };
}

export type PreviewTables = ReturnType<typeof usePreviewTables>;
