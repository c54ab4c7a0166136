import { describe, expect, it } from 'vitest';
import { commonPrefixLength, commonSuffixLength, countCharacters, recountCharacters } from './characterCount';

describe('countCharacters', () => {
  it.each([
    ['letters separated by a space, a line feed and a tab', 'a b\nc\td', 4],
    ['an empty text', '', 0],
    ['one emoji outside the Basic Multilingual Plane', '😀', 2],
    ['ideographic space, no-break space, BOM, CR and form feed', '字\u3000字\u00a0\ufeff\r\f', 2],
    ['the remaining Unicode spaces', '\v\u1680\u2000\u2005\u200a\u2028\u2029\u202f\u205fx', 1],
    ['zero-width space is not whitespace', 'a\u200bb', 3],
  ])('%s', (_name, text, count) => {
    expect(countCharacters(text)).toBe(count);
  });

  it('leaves out exactly the code units that \\s matches', () => {
    const units = Array.from({ length: 0x10000 }, (_, code) => String.fromCharCode(code));
    const wrong = units.filter((unit) => countCharacters(unit) !== (/\s/.test(unit) ? 0 : 1));
    expect(wrong).toEqual([]);
  });
});

describe('the common prefix and suffix', () => {
  it.each([
    ['', '', 0, 0],
    ['abc', 'abc', 3, 3],
    ['abc', 'abd', 2, 0],
    ['xbc', 'abc', 0, 2],
    ['ab', 'abab', 2, 2],
    ['aaaa', 'aa', 2, 2],
    ['😀😀', '😀😁', 3, 0],
  ])('%j and %j share %i code units at the start and %i at the end', (a, b, prefix, suffix) => {
    expect(commonPrefixLength(a, b)).toBe(prefix);
    expect(commonSuffixLength(a, b, Infinity)).toBe(suffix);
  });

  it('keeps the suffix within its limit', () => {
    expect(commonSuffixLength('aaaa', 'aaaaaa', 1)).toBe(1);
  });
});

/** A small seeded generator, so that a failing sequence can be run again. */
function random(seed: number) {
  let state = seed >>> 0;
  return (below: number) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state % below;
  };
}

// Pieces that stress the count: whitespace of every kind, CR LF, surrogate pairs (which an edit may
// split), ideographs and plain letters.
const PIECES = ['a', 'bc', ' ', '\t', '\r\n', '\n', '\u3000', '\u00a0', '😀', '\ud83d', '\ude00', '字', 'word ', '\ufeff'];

describe('recounting from the change', () => {
  it.each([1, 2, 3, 4, 5, 6, 7, 8])('equals the whole count at every step of a seeded run of edits (seed %i)', (seed) => {
    const next = random(seed);
    const piece = () => PIECES[next(PIECES.length)]!;
    const texts = [''];
    let text = '';
    let count = 0;
    for (let step = 0; step < 300; step++) {
      const kind = next(6);
      let after: string;
      const at = next(text.length + 1);
      const end = at + next(Math.min(8, text.length - at) + 1);
      if (kind === 0) after = text.slice(0, at) + piece() + text.slice(at); // typing
      else if (kind === 1) after = text.slice(0, at) + text.slice(end); // deleting
      else if (kind === 2) after = text.slice(0, at) + Array.from({ length: 20 }, piece).join('') + text.slice(end); // paste over
      else if (kind === 3) after = texts[next(texts.length)]!; // undo or redo to any earlier text
      else if (kind === 4) after = text.split(piece()).join(piece()); // replace all
      else after = Array.from({ length: next(40) }, piece).join(''); // replaced whole
      count = recountCharacters(count, text, after);
      expect(count, `step ${step}`).toBe(countCharacters(after));
      texts.push(after);
      text = after;
    }
  });
});
