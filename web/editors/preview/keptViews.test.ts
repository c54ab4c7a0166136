import { describe, expect, it } from 'vitest';
import { emptyBlockCache } from './blockPage';
import { keepView, takeView, type KeptView } from './keptViews';

const view = (content: string, filePath: string | null = '/a.md'): KeptView => ({
  content,
  filePath,
  blocks: [],
  heights: [],
  cache: emptyBlockCache(),
  definitions: '',
  headingIds: new Map(),
  scrollTop: 0,
});

describe('kept views', () => {
  it('gives a tab its view back once', () => {
    keepView('a', view('text'));
    expect(takeView('a')?.content).toBe('text');
    expect(takeView('a')).toBeUndefined();
  });

  it('keeps the views of the last six tabs left', () => {
    for (const tab of ['1', '2', '3', '4', '5', '6', '7']) keepView(tab, view(tab));
    keepView('2', view('2 again'));
    keepView('8', view('8'));
    expect(['1', '2', '3', '4', '5', '6', '7', '8'].map((tab) => takeView(tab) !== undefined)).toEqual([
      false, true, false, true, true, true, true, true,
    ]);
  });
});
