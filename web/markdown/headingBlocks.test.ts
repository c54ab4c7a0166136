import { describe, expect, it } from 'vitest';
import type { RenderedBlock } from './blocks';
import { headingIdsStillHold } from './headingBlocks';

/** Blocks of one line each (blank line after), from their first lines. */
const blocks = (...sources: string[]): RenderedBlock[] => {
  let line = 0;
  return sources.map((source, index) => {
    const lines = source.split('\n').length + 1;
    const block = { index, source: `${source}\n\n`, line, endLine: line + lines, html: '' };
    line += lines;
    return block;
  });
};

describe('headingIdsStillHold', () => {
  const before = blocks('# Title', 'some words', 'more words', '## Part');
  it.each([
    ['a word typed in a paragraph', blocks('# Title', 'some words!', 'more words', '## Part'), true],
    ['nothing changed', blocks('# Title', 'some words', 'more words', '## Part'), true],
    ['a heading changed', blocks('# Title!', 'some words', 'more words', '## Part'), false],
    ['a paragraph turned into a heading', blocks('# Title', '# some words', 'more words', '## Part'), false],
    ['a paragraph given a setext underline', blocks('# Title', 'some words\n---', 'more words', '## Part'), false],
    ['raw HTML typed, which may hold a heading', blocks('# Title', 'some <h2>words</h2>', 'more words', '## Part'), false],
    ['a line more in a paragraph: the headings after move', blocks('# Title', 'some\nwords', 'more words', '## Part'), false],
    ['a block more', blocks('# Title', 'some words', 'new', 'more words', '## Part'), false],
  ])('%s: %s', (_name, after, holds) => {
    expect(headingIdsStillHold(before, after)).toBe(holds);
  });

  it('holds nothing for a first render', () => {
    expect(headingIdsStillHold([], blocks('words'))).toBe(false);
  });
});
