import { describe, expect, it } from 'vitest';
import type { RenderedBlock } from '../../markdown/blocks';
import { showBlocks, type ShownBlock } from './patch';

/** Blocks of one-line paragraphs; `html` as a render gives it. */
function blocksOf(sources: string[]): RenderedBlock[] {
  return sources.map((text, index) => ({ index, source: `${text}\n`, line: index, endLine: index + 1, html: `<p>${text}</p>` }));
}

const wrappers = (blocks: RenderedBlock[]) =>
  blocks
    .map((b) => `<div data-quillbay-block="${b.index}" data-source-line="${b.line}" data-source-end="${b.endLine}">${b.html}</div>`)
    .join('');

/** An article showing `sources` as a render left them, and the record of what it shows. */
function shownPage(sources: string[]) {
  const article = document.createElement('article');
  const blocks = blocksOf(sources);
  article.innerHTML = wrappers(blocks);
  const shown: ShownBlock[] = blocks.map((block) => ({ block, renderedHtml: block.html }));
  return { article, shown, nodes: Array.from(article.children) };
}

function show(page: ReturnType<typeof shownPage>, sources: string[], edited = false) {
  const blocks = blocksOf(sources);
  const fresh = showBlocks(page.article, () => wrappers(blocks), blocks, page.shown, edited);
  return { fresh, blocks };
}

describe('showBlocks', () => {
  it.each([
    ['one block changed', ['a', 'b', 'c'], ['a', 'B', 'c'], [true, false, true]],
    ['a block inserted', ['a', 'b', 'c'], ['a', 'x', 'b', 'c'], [true, false, true, true]],
    ['a block removed', ['a', 'b', 'c'], ['a', 'c'], [true, true]],
    ['the first changed', ['a', 'b'], ['z', 'b'], [false, true]],
    ['appended', ['a'], ['a', 'b'], [true, false]],
    ['equal sources around the change', ['a', 'a', 'a'], ['a', 'x', 'a', 'a'], [true, false, true, true]],
  ])('%s: keeps the other wrappers as they are', (_name, before, after, kept) => {
    const page = shownPage(before);
    const { fresh, blocks } = show(page, after);
    expect(page.article.innerHTML).toBe(wrappers(blocks));
    const nodes = Array.from(page.article.children);
    expect(nodes.map((node) => page.nodes.includes(node))).toEqual(kept);
    expect(fresh).toEqual(nodes.filter((node) => !page.nodes.includes(node)));
  });

  it('keeps a wrapper whose page html is what the capture recorded (a drawn diagram, renumbered ids)', () => {
    const page = shownPage(['a', 'b']);
    const drawn = page.nodes[0]!;
    drawn.innerHTML = '<p>a</p><svg></svg>';
    page.shown[0]!.block.html = drawn.innerHTML; // captured after drawing; the render gave '<p>a</p>' again
    show(page, ['a', 'c']);
    expect(page.article.firstElementChild).toBe(drawn);
    expect(drawn.innerHTML).toBe('<p>a</p><svg></svg>');
  });

  it('renders a block anew when its html changed under the same source (a definition changed elsewhere)', () => {
    const page = shownPage(['a', 'b']);
    const blocks = blocksOf(['a', 'b']);
    blocks[0]!.html = '<p><a href="/x">a</a></p>';
    showBlocks(page.article, () => wrappers(blocks), blocks, page.shown, false);
    expect(page.article.firstElementChild).not.toBe(page.nodes[0]);
    expect(page.article.innerHTML).toBe(wrappers(blocks));
  });

  it.each([
    ['the page was edited', (page: ReturnType<typeof shownPage>) => page, true],
    ['text was typed outside the wrappers', (page: ReturnType<typeof shownPage>) => (page.article.append('typed'), page), false],
    ['the browser split a wrapper', (page: ReturnType<typeof shownPage>) => (page.article.append(page.nodes[1]!.cloneNode(true)), page), false],
  ])('replaces the whole page when %s', (_name, prepare, edited) => {
    const page = prepare(shownPage(['a', 'b']));
    const { fresh, blocks } = show(page, ['a', 'b'], edited);
    expect(page.article.innerHTML).toBe(wrappers(blocks));
    expect(fresh).toEqual(Array.from(page.article.children));
    expect(page.nodes.some((node) => page.article.contains(node))).toBe(false);
  });
});
