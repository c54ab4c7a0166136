import { describe, expect, it } from 'vitest';
import { findMatches } from '../../markdown/find';
import {
  continuationAround,
  continuationInPage,
  findStep,
  replaceMatchInText,
  type Continuation,
  type FindAction,
  type FindStep,
} from './rules';

describe('findStep', () => {
  it.each<[string, number, number, Continuation | null, FindAction, FindStep]>([
    ['none + next → first', 3, -1, null, 'next', { kind: 'select', index: 0 }],
    ['middle + next → the one after', 3, 1, null, 'next', { kind: 'select', index: 2 }],
    ['last + next → first', 3, 2, null, 'next', { kind: 'select', index: 0 }],
    ['none + previous → last', 3, -1, null, 'previous', { kind: 'select', index: 2 }],
    ['first + previous → last', 3, 0, null, 'previous', { kind: 'select', index: 2 }],
    ['last + previous → the one before', 3, 2, null, 'previous', { kind: 'select', index: 1 }],
    ['count 0 + next → nothing', 0, -1, null, 'next', { kind: 'none' }],
    ['count 0 + previous → nothing', 0, -1, null, 'previous', { kind: 'none' }],
    ['count 0 + replace → nothing', 0, 0, null, 'replace', { kind: 'none' }],
    ['replace at −1 only selects the first', 3, -1, null, 'replace', { kind: 'select', index: 0 }],
    ['replace at a current match replaces it', 3, 1, null, 'replace', { kind: 'replace', index: 1 }],
    // right after a replacement, with matches inside the inserted text between `before` and `after`
    ['after a replacement, next → the first match after it', 3, -1, { before: 1, after: 2 }, 'next', { kind: 'select', index: 2 }],
    ['after a replacement, replace → selects the first match after it', 3, -1, { before: 0, after: 1 }, 'replace', { kind: 'select', index: 1 }],
    ['after a replacement at the end, next wraps to the first', 2, -1, { before: 1, after: 2 }, 'next', { kind: 'select', index: 0 }],
    ['after a replacement, previous → the last match before it', 3, -1, { before: 1, after: 2 }, 'previous', { kind: 'select', index: 0 }],
    ['after a replacement at the start, previous wraps to the last', 3, -1, { before: 0, after: 1 }, 'previous', { kind: 'select', index: 2 }],
    ['a current match wins over a continuation', 3, 0, { before: 0, after: 2 }, 'next', { kind: 'select', index: 1 }],
  ])('%s', (_case, count, index, continuation, action, expected) => {
    expect(findStep({ count, index, continuation }, action)).toEqual(expected);
  });
});

/**
 * Presses 替换 `presses` times over `text` with the rules as the workspace applies them to the
 * source text, and gives the text after each press.
 */
function pressReplace(text: string, query: string, replacement: string, presses: number): string[] {
  let index = -1;
  let inserted: { start: number; end: number } | null = null;
  const texts: string[] = [];
  for (let press = 0; press < presses; press++) {
    const matches = findMatches(text, query);
    const continuation = inserted && continuationAround(matches, inserted.start, inserted.end);
    const step = findStep({ count: matches.length, index, continuation }, 'replace');
    if (step.kind === 'select') {
      index = step.index;
      inserted = null;
    } else if (step.kind === 'replace') {
      const match = matches[step.index]!;
      text = replaceMatchInText(text, match, replacement);
      inserted = { start: match.start, end: match.start + replacement.length };
      index = -1;
    }
    texts.push(text);
  }
  return texts;
}

describe('replacing one match after another', () => {
  it.each<[string, string, string, string, string[]]>([
    // the replacement still matches the query (case off): each word is taken once, then it wraps
    ['github', 'github github', 'github', 'GitHub', ['github github', 'GitHub github', 'GitHub github', 'GitHub GitHub']],
    ['cats', 'cat cat', 'cat', 'cats', ['cat cat', 'cats cat', 'cats cat', 'cats cats']],
    // a replacement without the query: the next press selects the first remaining match
    ['plain', 'a a a', 'a', 'b', ['a a a', 'b a a', 'b a a', 'b b a']],
  ])('%s', (_case, text, query, replacement, afterEachPress) => {
    expect(pressReplace(text, query, replacement, afterEachPress.length)).toEqual(afterEachPress);
  });

  it('wraps to the top once every match has been replaced', () => {
    // four presses: select 1st, replace it, select 2nd, replace it; then the next press wraps to the 1st
    const texts = pressReplace('cat cat', 'cat', 'cats', 6);
    expect(texts.slice(3)).toEqual(['cats cats', 'cats cats', 'catss cats']);
  });
});

describe('continuations', () => {
  it.each<[string, Array<[number, number]>, number, number, Continuation]>([
    ['no match inside the inserted text', [[0, 3], [10, 13]], 4, 8, { before: 1, after: 1 }],
    ['the inserted text matches itself', [[0, 6], [7, 13]], 0, 6, { before: 0, after: 1 }],
    ['nothing after it', [[0, 3], [4, 7]], 4, 8, { before: 1, after: 2 }],
    ['an empty replacement', [[0, 3], [5, 8]], 4, 4, { before: 1, after: 1 }],
  ])('in the text: %s', (_case, matches, start, end, expected) => {
    expect(continuationAround(matches.map(([s, e]) => ({ start: s, end: e })), start, end)).toEqual(expected);
  });

  it('in the page: the matches before stay, those inside the inserted text follow them', () => {
    expect(continuationInPage(2, 0)).toEqual({ before: 2, after: 2 });
    expect(continuationInPage(2, 1)).toEqual({ before: 2, after: 3 });
  });
});
