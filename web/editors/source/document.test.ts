import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { lineBreakOf, offsetOfPosition, positionOfOffset, smallestChange } from './document';

describe('the line break a document keeps', () => {
  it.each([
    ['one\r\ntwo\r\n', '\r\n'],
    ['one\ntwo', '\n'],
    ['no break', '\n'],
    // mixed breaks are written back with LF
    ['one\r\ntwo\nthree', '\n'],
    ['one\r\ntwo\rthree', '\n'],
    ['\n\r\n', '\n'],
  ])('%j → %j', (text, lineBreak) => {
    expect(lineBreakOf(text)).toBe(lineBreak);
  });
});

describe('the smallest change', () => {
  it.each([
    ['abc', 'abc', null],
    ['abcdef', 'abXYef', { from: 2, to: 4, insert: 'XY' }],
    ['aaa', 'aaaa', { from: 3, to: 3, insert: 'a' }],
    ['abc', '', { from: 0, to: 3, insert: '' }],
    ['', 'new', { from: 0, to: 0, insert: 'new' }],
    // two emoji sharing their high surrogate: the whole pair is replaced
    ['a\u{1F600}b', 'a\u{1F601}b', { from: 1, to: 3, insert: '\u{1F601}' }],
    // two emoji sharing their low surrogate (U+1F600 and U+1F400 end in DE00)
    ['x\u{1F600}', 'x\u{1F400}', { from: 1, to: 3, insert: '\u{1F400}' }],
  ])('%j → %j', (before, after, change) => {
    expect(smallestChange(before, after)).toEqual(change);
  });

  it('applied to the old text gives the new one', () => {
    const before = 'line one\nline two\nline three';
    const after = 'line one\nline 2\nline three';
    const change = smallestChange(before, after)!;
    expect(before.slice(0, change.from) + change.insert + before.slice(change.to)).toBe(after);
    expect(change).toEqual({ from: 14, to: 17, insert: '2' });
  });
});

describe('store offsets and document positions', () => {
  const doc = Text.of(['ab', '', 'c\u{1F600}d']);
  // the store's text: "ab\r\n\r\nc😀d" with CR LF, "ab\n\nc😀d" with LF

  it.each([
    // position, offset with CR LF
    [0, 0],
    [2, 2],
    [3, 4],
    [4, 6],
    [5, 7],
    [7, 9],
    [8, 10],
  ])('position %i is offset %i with CR LF line breaks', (position, offset) => {
    expect(offsetOfPosition(doc, position, '\r\n')).toBe(offset);
    expect(positionOfOffset(doc, offset, '\r\n')).toBe(position);
  });

  it('maps an offset between CR and LF to the end of its line, and clamps offsets outside the text', () => {
    expect(positionOfOffset(doc, 3, '\r\n')).toBe(2);
    expect(positionOfOffset(doc, 99, '\r\n')).toBe(doc.length);
    expect(positionOfOffset(doc, -1, '\r\n')).toBe(0);
    expect(offsetOfPosition(doc, 99, '\r\n')).toBe(10);
  });

  it('counts positions as offsets with LF line breaks', () => {
    expect(offsetOfPosition(doc, 5, '\n')).toBe(5);
    expect(positionOfOffset(doc, 5, '\n')).toBe(5);
    expect(positionOfOffset(doc, 99, '\n')).toBe(doc.length);
  });
});
