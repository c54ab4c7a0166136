import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { createPageFinder } from './find';

// The test DOM has no StaticRange; a record of the four boundary fields is what one holds.
beforeAll(() => {
  if (typeof StaticRange === 'undefined') {
    vi.stubGlobal('StaticRange', class {
      constructor(init: StaticRangeInit) {
        Object.assign(this, init);
      }
    });
  }
});
afterAll(() => vi.unstubAllGlobals());

/** The text each static range covers, read back through a live range. */
const texts = (ranges: StaticRange[]) =>
  ranges.map((bounds) => {
    const range = document.createRange();
    range.setStart(bounds.startContainer, bounds.startOffset);
    range.setEnd(bounds.endContainer, bounds.endOffset);
    return range.toString();
  });

describe('createPageFinder', () => {
  it('finds again on the same page, and sees a change made in the same task', () => {
    const page = document.createElement('article');
    page.innerHTML = '<p>cat <b>ca</b>t</p><p>dog</p>';
    const finder = createPageFinder(page);
    expect(texts(finder.find('cat'))).toEqual(['cat', 'cat']);
    expect(texts(finder.find('CAT'))).toEqual(['cat', 'cat']);
    expect(finder.find('CAT', true)).toEqual([]);
    page.querySelector('p:last-child')!.textContent = 'cat dog';
    expect(texts(finder.find('cat'))).toEqual(['cat', 'cat', 'cat']);
    page.querySelector('b')!.firstChild!.textContent = 'co';
    expect(texts(finder.find('cat'))).toEqual(['cat', 'cat']);
    page.querySelector('p')!.classList.add('mermaid');
    expect(texts(finder.find('cat'))).toEqual(['cat']);
    expect(finder.find('')).toEqual([]);
    finder.disconnect();
  });
});
