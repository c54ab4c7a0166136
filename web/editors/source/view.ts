// The CodeMirror view behind the source editor: plain text, wrapped lines, a line-number gutter,
// no history and no language mode. It draws only the lines in sight, so a key costs the same in a
// 5 MB document as in a small one.
import { Compartment, EditorSelection, EditorState, Text, Transaction, type Extension } from '@codemirror/state';
import { EditorView, gutters, keymap, lineNumbers, placeholder, type ViewUpdate } from '@codemirror/view';
import { findMarkField } from '../find/mark';
import type { LineBreak } from './document';

export interface SourceViewHandlers {
  /** A change of the document or the selection. */
  update(update: ViewUpdate): void;
  keydown(event: KeyboardEvent): boolean;
  beforeinput(event: InputEvent): boolean;
  compositionstart(): void;
  compositionend(): void;
}

export interface SourceViewOptions {
  parent: HTMLElement;
  /** The text with LF line breaks. */
  text: string;
  lineBreak: LineBreak;
  placeholder: string;
  handlers: SourceViewHandlers;
}

const placeholderSlot = new Compartment();
const lineBreakSlot = new Compartment();
const fontSlot = new Compartment();

const lineBreakExtension = (lineBreak: LineBreak): Extension =>
  lineBreak === '\r\n' ? EditorState.lineSeparator.of('\r\n') : [];

/**
 * In a CR LF document only CR LF separates lines, so a lone CR or LF that input brings (a pasted
 * or dropped text) would stay inside a line. Each becomes a line break of the document's own;
 * every one takes one position, as before, so the transaction's selection still fits.
 */
const strayLineBreaks = EditorState.transactionFilter.of((transaction) => {
  if (!transaction.docChanged || transaction.startState.lineBreak !== '\r\n') return transaction;
  const hasStray = (text: Text) => {
    for (const line of text.iterLines()) if (/[\r\n]/.test(line)) return true;
    return false;
  };
  let stray = false;
  transaction.changes.iterChanges((_from, _to, _fromB, _toB, inserted) => (stray ||= hasStray(inserted)));
  if (!stray) return transaction;
  const changes: { from: number; to: number; insert: Text }[] = [];
  transaction.changes.iterChanges((from, to, _fromB, _toB, inserted) => {
    const lines: string[] = [];
    for (const line of inserted.iterLines()) lines.push(...line.split(/[\r\n]/));
    changes.push({ from, to, insert: Text.of(lines) });
  });
  const userEvent = transaction.annotation(Transaction.userEvent);
  return {
    changes,
    selection: transaction.selection,
    effects: transaction.effects,
    scrollIntoView: transaction.scrollIntoView,
    annotations: userEvent === undefined ? [] : Transaction.userEvent.of(userEvent),
  };
});

function selectTo(view: EditorView, position: number, extend: boolean): boolean {
  const { anchor } = view.state.selection.main;
  view.dispatch({
    selection: extend ? EditorSelection.range(anchor, position) : EditorSelection.cursor(position),
    scrollIntoView: true,
    userEvent: 'select',
  });
  return true;
}

function insertLineBreak(view: EditorView): boolean {
  view.dispatch(view.state.replaceSelection(view.state.lineBreak), { scrollIntoView: true, userEvent: 'input' });
  return true;
}

// The browser's own versions of these keys only reach the lines that are drawn, and WebKitGTK's
// Enter at the end of the text would bring two line breaks.
const documentKeys = keymap.of([
  { key: 'Enter', run: insertLineBreak, shift: insertLineBreak },
  {
    key: 'Mod-a',
    run: (view) => {
      view.dispatch({ selection: EditorSelection.range(0, view.state.doc.length), userEvent: 'select' });
      return true;
    },
  },
  { key: 'Mod-Home', run: (view) => selectTo(view, 0, false), shift: (view) => selectTo(view, 0, true) },
  {
    key: 'Mod-End',
    run: (view) => selectTo(view, view.state.doc.length, false),
    shift: (view) => selectTo(view, view.state.doc.length, true),
  },
]);

export function createSourceView({ parent, text, lineBreak, placeholder: hint, handlers }: SourceViewOptions): EditorView {
  const state = EditorState.create({
    doc: Text.of(text.split('\n')),
    extensions: [
      lineNumbers(),
      // Wrapped lines never scroll sideways, so the gutter need not stick to the left edge; a
      // sticky gutter as tall as a 5 MB document kept WebKitGTK's compositor busy for seconds.
      gutters({ fixed: false }),
      EditorView.lineWrapping,
      EditorState.tabSize.of(2),
      EditorView.contentAttributes.of({ spellcheck: 'false', 'aria-label': 'Markdown 编辑器' }),
      placeholderSlot.of(placeholder(hint)),
      lineBreakSlot.of(lineBreakExtension(lineBreak)),
      fontSlot.of([]),
      strayLineBreaks,
      findMarkField,
      EditorView.domEventHandlers({
        keydown: (event) => handlers.keydown(event),
        beforeinput: (event) => handlers.beforeinput(event),
        compositionstart: () => handlers.compositionstart(),
        compositionend: () => handlers.compositionend(),
      }),
      documentKeys,
      EditorView.updateListener.of((update) => handlers.update(update)),
    ],
  });
  return new EditorView({ state, parent });
}

export const reconfigurePlaceholder = (hint: string) => placeholderSlot.reconfigure(placeholder(hint));
export const reconfigureLineBreak = (lineBreak: LineBreak) => lineBreakSlot.reconfigure(lineBreakExtension(lineBreak));

/**
 * Makes the view measure its lines anew after the font size changed: the size reaches it through
 * style variables, which it does not watch, while a new theme always sends it measuring.
 */
export const remeasureLines = () => fontSlot.reconfigure(EditorView.theme({}));
