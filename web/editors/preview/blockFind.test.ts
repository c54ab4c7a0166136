import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { PageMatches } from '../../markdown/find';
import { createBlockFinder, type FindableBlocks } from './blockFind';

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

/** The text that match n's static range covers, or null without a range. */
function textOf(matches: PageMatches, n: number): string | null {
  const bounds = matches.range(n);
  if (!bounds) return null;
  const range = document.createRange();
  range.setStart(bounds.startContainer, bounds.startOffset);
  range.setEnd(bounds.endContainer, bounds.endOffset);
  return range.toString();
}

/**
 * A page of blocks: each has its rendered html; those marked filled stand in the page with it,
 * those marked touched stand there with other contents (the user's edit); `null` html is a block
 * never rendered.
 */
function pageOf(blocks: { html: string | null; filled?: boolean; touched?: string }[]) {
  const page = document.createElement('article');
  page.innerHTML = blocks.map((block, index) => `<div data-quillbay-block="${index}">${block.filled ? (block.touched ?? block.html) : ''}</div>`).join('');
  const findable: FindableBlocks = {
    count: blocks.length,
    liveWrapper: (index) => (blocks[index]!.touched !== undefined ? page.children[index] : undefined),
    filledWrapper: (index) => (blocks[index]!.filled ? page.children[index] : undefined),
    html: (index) => blocks[index]!.html ?? undefined,
  };
  return { page, finder: createBlockFinder(findable) };
}

describe('createBlockFinder', () => {
  it('counts the matches of every block, filled or not, with ranges only in the filled ones', () => {
    const { finder } = pageOf([
      { html: '<p>cat <b>ca</b>t</p>', filled: true },
      { html: '<p>a cat</p><div class="mermaid">cat</div>' },
      { html: '<ul><li>Cat</li><li>dog</li></ul>', filled: true },
      { html: '<table><tr><td>ca</td><td>t</td></tr></table>' },
    ]);
    const matches = finder.find('cat');
    expect(matches.count).toBe(4);
    expect(matches.complete).toBe(true);
    expect([0, 1, 2, 3].map((n) => matches.blockOf(n))).toEqual([0, 0, 1, 2]);
    expect([0, 1, 2, 3, 4].map((n) => textOf(matches, n))).toEqual(['cat', 'cat', null, 'Cat', null]);
    expect(finder.find('CAT', true).count).toBe(0);
    // No match runs from one block into the next, or from one cell into the next.
    expect(finder.find('t\na').count).toBe(0);
    expect(finder.find('cat dog').count).toBe(0);
  });

  it('reads a touched block from the page, and the page again once told it is stale', () => {
    const blocks = [{ html: '<p>one</p>', filled: true, touched: '<p>one cat</p>' }, { html: '<p>cat</p>' }];
    const { page, finder } = pageOf(blocks);
    expect(finder.find('cat').count).toBe(2);
    page.querySelector('p')!.textContent = 'cat cat cat';
    expect(finder.find('cat').count).toBe(2);
    finder.stale();
    expect(finder.find('cat').count).toBe(4);
  });

  it('counts only the blocks whose html is known, and says so', () => {
    const { finder } = pageOf([{ html: '<p>cat</p>' }, { html: null }, { html: '<p>cat</p>', filled: true }]);
    const matches = finder.find('cat');
    expect(matches.count).toBe(2);
    expect(matches.complete).toBe(false);
    expect(matches.blockOf(1)).toBe(2);
  });

  it("tells which matches start in a run of the page's blocks", () => {
    // blocks 0 to 4; block 2 holds no match, block 3 two
    const { page, finder } = pageOf([
      { html: '<p>ab</p>', filled: true },
      { html: '<p>x ab</p>' },
      { html: '<p>none</p>', filled: true },
      { html: '<ul><li>ab <b>a</b>b</li></ul>' },
      { html: '<p>ab</p>' },
    ]);
    const wrappers = [...page.children];
    const matches = finder.find('ab');
    const cases: Array<[first: number, last: number, from: number, to: number]> = [
      [0, 0, 0, 1],
      [0, 4, 0, 5],
      [1, 1, 1, 2],
      [2, 2, 2, 2],
      [2, 3, 2, 4],
      [4, 4, 4, 5],
    ];
    for (const [first, last, from, to] of cases) {
      expect(matches.startingIn(wrappers[first]!, wrappers[last]!), `blocks ${first} to ${last}`).toEqual({ from, to });
    }
  });
});
