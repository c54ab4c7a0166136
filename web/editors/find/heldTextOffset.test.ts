import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { findMatches } from '../../markdown/find';
import { heldTextOffset } from './heldTextOffset';
import { lineBreakOf, positionOfOffset } from '../source/document';
import { normalizeLineBreaks } from '../../markdown/lineBreaks';

/** The text of [start, end) of `content` as the source editor selects it through the mapping. */
function selectedInEditor(content: string, start: number, end: number): string {
  const lineBreak = lineBreakOf(content);
  const held = normalizeLineBreaks(content);
  const doc = Text.of(held.split('\n'));
  const from = positionOfOffset(doc, heldTextOffset(content, start), lineBreak);
  const to = positionOfOffset(doc, heldTextOffset(content, end), lineBreak);
  return doc.sliceString(from, to);
}

describe('heldTextOffset', () => {
  it.each<[string, string]>([
    ['all breaks CR LF, held as they are', 'a\r\nabc\r\nabc'],
    ['mixed breaks, held as LF', 'a\r\nabc\nabc\r\nabc'],
    ['LF only', 'a\nabc\nabc'],
    ['a lone CR, held as one LF', 'a\rabc\r\nabc'],
  ])('the editor selects exactly each match: %s', (_case, content) => {
    const matches = findMatches(content, 'abc');
    expect(matches.length).toBeGreaterThan(1);
    for (const { start, end } of matches) expect(selectedInEditor(content, start, end)).toBe('abc');
  });

  it.each<[string, number, number]>([
    ['a\r\nb\r\nc', 6, 6],
    ['a\r\nb\nc', 5, 4],
    ['a\r\nb\nc', 0, 0],
    ['a\rb\nc', 4, 4],
  ])('in %j offset %i is %i', (content, offset, held) => {
    expect(heldTextOffset(content, offset)).toBe(held);
  });
});
