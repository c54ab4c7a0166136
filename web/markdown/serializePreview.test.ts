// The preview's page back to Markdown: untouched wrappers give their sources, everything else is
// converted. The pages here are built by hand; the round trip through real renders is in
// previewRoundTrip.test.ts.
import { describe, expect, it } from 'vitest';
import type { RenderedBlock } from './blocks';
import { blockBytes } from './blockBytes';
import { serializePreview, writeBackPreview } from './serializePreview';

const blocks: RenderedBlock[] = [
  { index: 0, source: 'A\n===\n\n', line: 0, endLine: 3, html: '<h1 id="a">A</h1>' },
  { index: 1, source: 'Para *x*\n', line: 3, endLine: 4, html: '<p>Para <em>x</em></p>' },
];

const wrapper = (index: number | string, html: string) => `<div data-quillbay-block="${index}" data-source-line="0" data-source-end="0">${html}</div>`;

function pageOf(html: string): HTMLElement {
  const root = document.createElement('article');
  root.innerHTML = html;
  return root;
}

describe('serializePreview', () => {
  it.each([
    ['an untouched page gives the sources', wrapper(0, '<h1 id="a">A</h1>') + wrapper(1, '<p>Para <em>x</em></p>'), 'A\n===\n\nPara *x*\n'],
    ['a touched block is converted, wrapper and all', wrapper(0, '<h1 id="a">A</h1>') + wrapper(1, '<p>Para <em>y</em></p>'), 'A\n===\n\nPara _y_\n'], // ending as the block ended
    ['any difference in the HTML counts as a touch', wrapper(0, '<h1 id="a" class="x">A</h1>') + wrapper(1, '<p>Para <em>x</em></p>'), '# A\n\nPara *x*\n'],
    ['a split wrapper reusing an index', wrapper(1, '<p>Para <em>x</em></p>') + wrapper(1, '<p>Para <em>x</em></p>'), 'Para *x*\nPara _x_\n\n'], // the second ends in a blank line
    ['an emptied wrapper gives two LF', wrapper(0, '') + wrapper(1, '<p>Para <em>x</em></p>'), '\n\nPara *x*\n'],
    ['a number naming no block is converted', wrapper(7, '<p>Para <em>x</em></p>') + wrapper('', '<p>z</p>'), 'Para _x_\n\nz\n\n'],
    ['an element that is no wrapper is converted', '<p>new</p>' + wrapper(0, '<h1 id="a">A</h1>'), 'new\n\nA\n===\n\n'],
  ])('%s', (_name, html, markdown) => {
    expect(serializePreview(pageOf(html), blocks)).toBe(markdown);
  });

  it('converts text typed straight into the root as text', () => {
    const root = pageOf(wrapper(0, '<h1 id="a">A</h1>'));
    root.append('a <b> *c*');
    expect(serializePreview(root, blocks)).toBe('A\n===\n\na \\<b> \\*c\\*\n\n');
  });
});

describe('writeBackPreview', () => {
  // The blocks of 'A\n===\n\nPara *x*\n' as a Windows file, and as a file of mixed breaks.
  const crlf = 'A\r\n===\r\n\r\nPara *x*\r\n';
  const mixed = 'A\n===\n\nPara *x*\r\n';
  const untouched = wrapper(0, '<h1 id="a">A</h1>') + wrapper(1, '<p>Para <em>x</em></p>');

  it.each([
    ['an untouched page gives the text byte for byte', crlf, untouched, crlf],
    ['an untouched mixed page too', mixed, untouched, mixed],
    ['a touched block takes the document’s break', crlf, wrapper(0, '<h1 id="a">A</h1>') + wrapper(1, '<p>Para <em>y</em></p>'), 'A\r\n===\r\n\r\nPara _y_\r\n'],
    ['in a mixed file, the break the block had', mixed, wrapper(0, '<h1 id="a">B</h1>') + wrapper(1, '<p>Para <em>x</em></p>'), '# B\n\nPara *x*\r\n'],
    ['new content between blocks takes the break of the block before it', mixed, untouched + '<p>new<br>line</p>', 'A\n===\n\nPara *x*\r\nnew\r\nline\r\n\r\n'],
  ])('%s', (_name, text, html, written) => {
    expect(writeBackPreview(pageOf(html), blocks, blockBytes(text, blocks))).toBe(written);
  });
});
