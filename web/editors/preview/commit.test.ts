import { describe, expect, it } from 'vitest';
import { commitText, mergePageEdit } from './commit';

describe('mergePageEdit', () => {
  it.each([
    // base, page, other, merged
    ['# A\n\none\n\ntwo\n', '# A\n\nonex\n\ntwo\n', '# A\n\none\n\ntwo!\n', '# A\n\nonex\n\ntwo!\n'], // page before other
    ['# A\n\none\n\ntwo\n', '# A\n\none\n\ntwo!\n', '# Ab\n\none\n\ntwo\n', '# Ab\n\none\n\ntwo!\n'], // other before page
    ['abc', 'abc', 'xbc', 'xbc'], // page unchanged: the other text
    ['abc', 'abx', 'abc', 'abx'], // other unchanged: the page's text
    ['abc', 'abcd', 'ab', 'abd'], // an undo of the last letter, then a letter typed in the page
    ['a\nb\nc', 'a\nc', 'a\nb\nc\nd', 'a\nc\nd'], // a deletion and an append
    ['ab', 'aXb', 'a', 'aX'], // an insertion right before a removed region
    ['ab', 'Xb', 'aY', 'XY'], // touching regions
  ])('%j with page %j and other %j gives %j', (base, page, other, merged) => {
    expect(mergePageEdit(base, page, other)).toBe(merged);
  });

  it.each([
    ['ab', 'aXb', 'aYb'], // two insertions at the same place
    ['abcdef', 'abXYef', 'abcZef'], // overlapping regions
    ['one two', 'one', 'two'],
  ])('%j with page %j and other %j is a conflict', (base, page, other) => {
    expect(mergePageEdit(base, page, other)).toBeUndefined();
  });
});

describe('commitText', () => {
  const page = 'one\n\ntwo\n';

  it('emits nothing while the page still gives the text it stands for, whatever content holds now', () => {
    // The source editor changed the text and its render is still waiting: a blur of the untouched
    // page must not hand the older page text back over it.
    expect(commitText('one\n\ntwo\n', page, 'one\n\ntwo and more\n')).toBeUndefined();
    // An undo gave content an older text: the untouched page does not undo the undo.
    expect(commitText('one\n\ntwo\n', page, 'one\n')).toBeUndefined();
  });

  it('emits the page text when content is what the page stands for', () => {
    expect(commitText('one!\n\ntwo\n', page, page)).toEqual({ text: 'one!\n\ntwo\n', kind: 'edit' });
    expect(commitText('a!\r\nb\r\n', 'a\r\nb\r\n', 'a\r\nb\r\n')).toEqual({ text: 'a!\r\nb\r\n', kind: 'edit' });
    // The page's text is the store's already (a second commit of the same edit).
    expect(commitText('one!\n\ntwo\n', page, 'one!\n\ntwo\n')).toBeUndefined();
  });

  it('merges a page edit into a newer content, and keeps the page as seen over a conflicting one', () => {
    expect(commitText('one!\n\ntwo\n', page, 'one\n\ntwo more\n')).toEqual({ text: 'one!\n\ntwo more\n', kind: 'merged' });
    // Merged byte for byte: the line breaks of both texts stay as they are.
    expect(commitText('one!\r\n\r\ntwo\r\n', 'one\r\n\r\ntwo\r\n', 'one\r\n\r\ntwo more\r\n')).toEqual({
      text: 'one!\r\n\r\ntwo more\r\n',
      kind: 'merged',
    });
    expect(commitText('onE\n\ntwo\n', page, 'on\n\ntwo\n')).toEqual({ text: 'onE\n\ntwo\n', kind: 'conflict' });
  });
});
