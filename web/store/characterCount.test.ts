import { describe, expect, it } from 'vitest';
import { countCharacters } from './characterCount';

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
