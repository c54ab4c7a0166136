// The current find match in the source editor, drawn as a mark under its text. Neither engine paints
// a selection while the focus is elsewhere, and the find bar keeps the focus while the user steps
// through the matches, so the match it selected is marked as well.
import { StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, type DecorationSet } from '@codemirror/view';

/** Document positions [from, to) of the marked match, or null for none. */
export type MarkedRange = { from: number; to: number } | null;

const setFindMark = StateEffect.define<MarkedRange>();
const currentMatch = Decoration.mark({ class: 'cm-find-current' });

export const findMarkField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(marks, transaction) {
    let next = marks.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (!effect.is(setFindMark)) continue;
      const range = effect.value;
      next = range && range.from < range.to ? Decoration.set([currentMatch.range(range.from, range.to)]) : Decoration.none;
    }
    return next;
  },
  provide: (field) => EditorView.decorations.from(field),
});

export const markFindMatch = (range: MarkedRange) => setFindMark.of(range);
