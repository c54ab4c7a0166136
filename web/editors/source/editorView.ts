/** The source editor's selection offsets (UTF-16 code units) and its scroll position in px. */
export interface EditorView {
  start: number;
  end: number;
  scroll: number;
}
