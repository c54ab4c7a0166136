import { describe, expect, it } from 'vitest';
import { findMatches, replaceAllMatches } from './find';

const ESCAPED = ['.', '*', '+', '?', '^', '$', '{', '}', '(', ')', '|', '[', ']', '\\'];

describe('findMatches', () => {
  it.each<[string, string, boolean, Array<[number, number]>]>([
    ['abc', '', false, []],
    ['abc', '', true, []],
    ['abc', 'd', false, []],
    ['axb a.b', 'a.b', false, [[4, 7]]],
    // every pattern character, and two that are none, taken literally
    ...[...ESCAPED, '-', '/'].map((ch): [string, string, boolean, Array<[number, number]>] => [
      `aXb ab a${ch}b`,
      `a${ch}b`,
      true,
      [[7, 10]],
    ]),
    ['a(b)c a(b', 'a(b', true, [[0, 3], [6, 9]]],
    ['[x] x', '[x]', false, [[0, 3]]],
    // case folding: the final sigma, astral letters and the Kelvin sign need the Unicode flag
    ['Σσς', 'σ', false, [[0, 1], [1, 2], [2, 3]]],
    ['Σσς', 'σ', true, [[1, 2]]],
    ['ABC abc', 'abc', false, [[0, 3], [4, 7]]],
    ['ABC abc', 'abc', true, [[4, 7]]],
    ['\u{10400}\u{10428}', '\u{10428}', false, [[0, 2], [2, 4]]],
    ['\u212A', 'k', false, [[0, 1]]],
    // non-overlapping, the scan going on at each match's end
    ['aaa', 'aa', false, [[0, 2]]],
    ['aaaa', 'aa', false, [[0, 2], [2, 4]]],
    // offsets in UTF-16 code units
    ['😀ab', 'ab', false, [[2, 4]]],
    ['a😀b😀', '😀', false, [[1, 3], [4, 6]]],
    ['中文文本中文', '中文', false, [[0, 2], [4, 6]]],
    ['标题\n段落', '段落', true, [[3, 5]]],
  ])('%j searched for %j (case-sensitive %s)', (text, query, caseSensitive, expected) => {
    expect(findMatches(text, query, caseSensitive)).toEqual(expected.map(([start, end]) => ({ start, end })));
  });

  it('ignores case by default', () => {
    expect(findMatches('Foo', 'foo')).toEqual([{ start: 0, end: 3 }]);
  });
});

describe('replaceAllMatches', () => {
  it.each<[string, string, string, boolean, string]>([
    ['a-a', '', 'x', false, 'a-a'],
    ['abc', 'd', 'x', false, 'abc'],
    ['a-a', 'a', 'aa', false, 'aa-aa'],
    ['aaa', 'a', '', false, ''],
    // the replacement is inserted literally: no placeholder is expanded
    ['x y', 'x', '[$&]', false, '[$&] y'],
    ['x y', 'x', '$1', false, '$1 y'],
    ['x y', 'x', '$$', false, '$$ y'],
    ['x y', 'x', "$'$`", false, "$'$` y"],
    ['a.b axb', 'a.b', '-', false, '- axb'],
    // the inserted text is never searched again
    ['ab ab', 'ab', 'abab', false, 'abab abab'],
    ['Foo foo', 'foo', 'bar', false, 'bar bar'],
    ['Foo foo', 'foo', 'bar', true, 'Foo bar'],
    ['😀x😀', '😀', '-', false, '-x-'],
    ['中文文本中文', '中文', '汉字', false, '汉字文本汉字'],
  ])('%j with %j replaced by %j (case-sensitive %s)', (text, query, replacement, caseSensitive, expected) => {
    expect(replaceAllMatches(text, query, replacement, caseSensitive)).toBe(expected);
  });
});
