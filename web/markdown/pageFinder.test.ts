import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { createPageFinder, type PageMatches } from './find';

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

/** The text that match n's static range covers, read back through a live range. */
function textOf(matches: PageMatches, n: number): string | null {
  const bounds = matches.range(n);
  if (!bounds) return null;
  const range = document.createRange();
  range.setStart(bounds.startContainer, bounds.startOffset);
  range.setEnd(bounds.endContainer, bounds.endOffset);
  return range.toString();
}

/** The texts of every match, and the empty range past the last one. */
const texts = (matches: PageMatches) => {
  expect(matches.range(matches.count)).toBeNull();
  return Array.from({ length: matches.count }, (_, n) => textOf(matches, n));
};

describe('createPageFinder', () => {
  it('finds again on the same page, and sees a change made in the same task', () => {
    const page = document.createElement('article');
    page.innerHTML = '<p>cat <b>ca</b>t</p><p>dog</p>';
    const finder = createPageFinder(page);
    expect(texts(finder.find('cat'))).toEqual(['cat', 'cat']);
    expect(texts(finder.find('CAT'))).toEqual(['cat', 'cat']);
    expect(texts(finder.find('CAT', true))).toEqual([]);
    page.querySelector('p:last-child')!.textContent = 'cat dog';
    expect(texts(finder.find('cat'))).toEqual(['cat', 'cat', 'cat']);
    page.querySelector('b')!.firstChild!.textContent = 'co';
    expect(texts(finder.find('cat'))).toEqual(['cat', 'cat']);
    page.querySelector('p')!.classList.add('mermaid');
    expect(texts(finder.find('cat'))).toEqual(['cat']);
    expect(finder.find('').count).toBe(0);
    finder.disconnect();
  });

  it('tells which matches start in a run of the page\'s blocks', () => {
    const page = document.createElement('article');
    // blocks 0 to 4; block 2 holds no match, block 3 two, one of them across bold text
    page.innerHTML = '<p>ab</p><div><p>x ab</p></div><p>none</p><ul><li>ab <b>a</b>b</li></ul><p>ab</p>';
    const blocks = [...page.children];
    const matches = createPageFinder(page).find('ab');
    expect(matches.count).toBe(5);
    const cases: Array<[first: number, last: number, from: number, to: number]> = [
      [0, 0, 0, 1],
      [0, 4, 0, 5],
      [1, 1, 1, 2],
      [2, 2, 2, 2],
      [2, 3, 2, 4],
      [3, 3, 2, 4],
      [4, 4, 4, 5],
      [3, 1, 2, 2], // a run that ends before it starts holds nothing
    ];
    for (const [first, last, from, to] of cases) {
      expect(matches.startingIn(blocks[first]!, blocks[last]!), `blocks ${first} to ${last}`).toEqual({ from, to });
    }
    // a text node as the run's bound, and an element inside a block
    expect(matches.startingIn(page.querySelector('b')!, page.querySelector('b')!)).toEqual({ from: 3, to: 4 });
    expect(matches.startingIn(blocks[4]!.firstChild!, blocks[4]!.firstChild!)).toEqual({ from: 4, to: 5 });
  });
});
