import { Lexer } from 'marked';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { randomSource, randomText } from './fuzzText';
import { parserOptions } from './parser';

// A fuzz table is CPU-bound: allow for a loaded machine.
const FUZZ_TIMEOUT_MS = 120_000;

const renders = vi.hoisted(() => ({
  calls: [] as { text: string; path: string | null }[],
  impl: null as null | ((text: string, path: string | null) => Promise<string>),
}));
// Each text of the one batched call is recorded as a render of its own.
vi.mock('./render', () => ({
  renderMarkdownEach: (texts: string[], path: string | null) =>
    Promise.all(
      texts.map((text) => {
        renders.calls.push({ text, path });
        return renders.impl ? renders.impl(text, path) : Promise.resolve(`<p>${text}</p>`);
      }),
    ),
}));

const { captureBlockHtml, definitionsText, renderBlocks, renderBlocksInSlices, renderSlices } = await import('./blocks');
const { lexTopLevelAfresh } = await import('./blockLexer');

beforeEach(() => {
  renders.calls.length = 0;
  renders.impl = null;
});

const blockShape = (text: string) =>
  renderBlocks(text, null).then(({ blocks }) => blocks.map(({ source, line, endLine }) => [source, line, endLine]));

describe('blocks and their lines', () => {
  it.each<[string, string, (string | number)[][]]>([
    ['an empty text', '', []],
    ['two blank lines first', '\n\n# A', [['\n\n', 0, 2], ['# A', 2, 2]]],
    ['blank lines join the block before', '# A\n\nPara\n', [['# A\n\n', 0, 2], ['Para\n', 2, 3]]],
    ['a paragraph line before "$$"', 'text\n$$\nx\n$$', [['text\n', 0, 1], ['$$\nx\n$$', 1, 3]]],
    ['CR LF and lone CR count as one line break', '# A\r\n\r\nB\rC', [['# A\n\n', 0, 2], ['B\nC', 2, 3]]],
    // The parser writes such a line into the raw text as a bare line break.
    ['a last line of one space stays in the source', '$$x$$\n ', [['$$x$$\n ', 0, 1]]],
    ['a last line of one tab stays in the source', '# A\n\n> q\n\t', [['# A\n\n', 0, 2], ['> q\n\t', 2, 3]]],
    ['a repeated definition is a block of its own', '[a]: /x\n[a]: /y\n\nsee [a]', [['[a]: /x\n', 0, 1], ['[a]: /y\n\n', 1, 3], ['see [a]', 3, 3]]],
    ['two equal paragraphs', 'Same\n\nSame\n\n', [['Same\n\n', 0, 2], ['Same\n\n', 2, 4]]],
  ])('%s', async (_name, text, expected) => {
    expect(await blockShape(text)).toEqual(expected);
  });

  it('join to the text and chain their lines, over a seeded fuzz table', async () => {
    const random = randomSource(5);
    for (let round = 0; round < 1500; round++) {
      const text = randomText(random);
      const { blocks } = await renderBlocks(text, null);
      const lf = text.replace(/\r\n?/g, '\n');
      expect(blocks.map((block) => block.source).join(''), JSON.stringify(text)).toBe(lf);
      blocks.forEach((block, index) => {
        expect(block.index).toBe(index);
        expect(block.line).toBe(index === 0 ? 0 : blocks[index - 1]!.endLine);
        expect(block.endLine - block.line).toBe(block.source.split('\n').length - 1);
      });
    }
  }, FUZZ_TIMEOUT_MS);
});

describe('the definitions text', () => {
  const readBack = (text: string) => {
    const lexer = new Lexer(parserOptions);
    lexer.lex(definitionsText(lexer.lex(text)));
    return lexer.tokens.links;
  };

  it.each([
    ['plain', '[a]: /x'],
    ['a space', '[a]: <my file.md>'],
    ['empty', '[a]: <>'],
    ['an unbalanced parenthesis', '[a]: <x(y>'],
    ['angle brackets', '[a]: <x\\<y\\>>'],
    ['backslashes', '[a]: /x\\\\y\\*'],
    ['a title with quotes and backslashes', '[a]: /x "say \\"hi\\" \\\\ "'],
    ['a title in single quotes', "[a]: /x 'it\"s'"],
    ['a two-line title', '[a]: /x "first\nsecond"'],
    ['a label with capitals and runs of white space', '[My   Big\tLabel]: /x'],
  ])('reads back as the same definition: %s', (_name, definition) => {
    const lexer = new Lexer(parserOptions);
    lexer.lex(definition);
    const original = lexer.tokens.links;
    expect(Object.keys(original)).toHaveLength(1);
    expect(readBack(definition)).toEqual(original);
  });

  it('keeps the first definition of each label, in order', () => {
    expect(definitionsText(lexTopLevelAfresh('[B]: /b\n[a]: /x "t"\n[b]: /again').tokens)).toBe('[b]: </b>\n[a]: </x> "t"');
  });
});

describe('the cache', () => {
  const previous = async (text: string) => {
    const result = await renderBlocks(text, '/notes/doc.md');
    renders.calls.length = 0;
    return result.blocks;
  };

  it('takes an unchanged block from the cache and renders a changed one', async () => {
    const blocks = await previous('# A\n\nB\n\nC');
    blocks[0]!.html = '<h1 id="a">A</h1>';
    const { html } = await renderBlocks('# A\n\nB!\n\nC', '/notes/doc.md', blocks);
    expect(renders.calls).toEqual([{ text: 'B!\n\n', path: '/notes/doc.md' }]);
    expect(html).toBe(
      '<div data-quillbay-block="0" data-source-line="0" data-source-end="2"><h1 id="a">A</h1></div>' +
        '<div data-quillbay-block="1" data-source-line="2" data-source-end="4"><p>B!\n\n</p></div>' +
        '<div data-quillbay-block="2" data-source-line="4" data-source-end="4"><p>C</p></div>',
    );
  });

  it('renders empty cached html and diagrams again; equal sources take the later html', async () => {
    const blocks = await previous('x\n\n```mermaid\ngraph TD\n```\n\ny\n\ny\n\n');
    blocks[0]!.html = '';
    blocks[1]!.html = '<div class="mermaid" data-quillbay-type="mermaid"><svg></svg></div>';
    blocks[2]!.html = 'first';
    blocks[3]!.html = 'second';
    const { blocks: next } = await renderBlocks('x\n\n```mermaid\ngraph TD\n```\n\ny\n\ny\n\n', null, blocks);
    expect(renders.calls.map((call) => call.text)).toEqual(['x\n\n', '```mermaid\ngraph TD\n```\n\n']);
    expect(next.map((block) => block.html).slice(2)).toEqual(['second', 'second']);
  });

  it('renders every block, definitions first, while the document defines a reference', async () => {
    // Put after an unclosed fence, the definitions would become part of its code.
    const text = 'see [a]\n\n[a]: /x\n\n```\ncode';
    await renderBlocks(text, null, await previous(text));
    expect(renders.calls.map((call) => call.text)).toEqual([
      '[a]: </x>\n\nsee [a]\n\n',
      '[a]: </x>\n\n[a]: /x\n\n',
      '[a]: </x>\n\n```\ncode',
    ]);
  });

  it('fails as a whole when one block fails', async () => {
    renders.impl = (text) => (text.startsWith('bad') ? Promise.reject(new Error('no image')) : Promise.resolve('ok'));
    await expect(renderBlocks('good\n\nbad\n\ngood again', null)).rejects.toThrow('no image');
  });

  it('keeps block order when the renders finish out of order', async () => {
    const pending: { text: string; resolve: (html: string) => void }[] = [];
    renders.impl = (text) => new Promise((resolve) => pending.push({ text, resolve }));
    const result = renderBlocks('one\n\ntwo\n\nthree', null);
    await vi.waitFor(() => expect(pending).toHaveLength(3));
    for (const call of [...pending].reverse()) call.resolve(call.text.trim().toUpperCase());
    expect((await result).blocks.map((block) => block.html)).toEqual(['ONE', 'TWO', 'THREE']);
  });
});

describe('a render in slices', () => {
  /** Blocks of the given source lengths, one line each. */
  const blocksOfLengths = (lengths: number[]) =>
    lengths.map((length, index) => ({ index, source: `${'x'.repeat(length - 1)}\n`, line: index, endLine: index + 1, html: '' }));
  const indices = (slices: { index: number }[][]) => slices.map((slice) => slice.map((block) => block.index));

  it.each<[string, number[], number, number, number[][]]>([
    ['nothing to render', [], 10, 0, []],
    ['cut by length, a long block alone', [4, 4, 4, 12, 4], 8, 0, [[0, 1], [2], [3], [4]]],
    ['from the line in view on, then the earlier blocks nearest first', [4, 4, 4, 4, 4], 8, 2, [[2, 3], [4, 1], [0]]],
    ['a view below the last block starts with the last', [4, 4], 8, 9, [[1, 0]]],
    ['everything at once', [4, 4, 4], Infinity, 1, [[1, 2, 0]]],
  ])('orders and cuts the blocks to render: %s', (_name, lengths, sliceChars, firstLine, expected) => {
    expect(indices(renderSlices(blocksOfLengths(lengths), sliceChars, firstLine))).toEqual(expected);
  });

  it('renders only the first slice at once and ends, slice by slice, with the blocks of one render', async () => {
    const text = 'one\n\ntwo\n\nthree\n\nfour\n';
    const whole = await renderBlocks(text, '/d.md');
    renders.calls.length = 0;
    const sliced = await renderBlocksInSlices(text, '/d.md', [], { sliceChars: 12, firstLine: 2 });
    expect(renders.calls.map((call) => call.text)).toEqual(['two\n\n', 'three\n\n']);
    expect(sliced.blocks.map((block) => block.html)).toEqual(['', '<p>two\n\n</p>', '<p>three\n\n</p>', '']);
    // The wrappers of blocks still to come are there, empty.
    expect(sliced.html).toContain('<div data-quillbay-block="0" data-source-line="0" data-source-end="2"></div>');
    const later = [];
    for (const slice of sliced.rest) later.push((await slice()).map((block) => block.index));
    expect(later).toEqual([[3, 0]]);
    expect(sliced.blocks).toEqual(whole.blocks);
    expect(sliced.html).toBe(whole.html);
  });

  it('takes cached blocks in every slice and renders only the changed one', async () => {
    const text = 'one\n\ntwo\n\nthree\n';
    const { blocks } = await renderBlocks(text, null);
    renders.calls.length = 0;
    const sliced = await renderBlocksInSlices(text.replace('three', 'thr3e'), null, blocks, { sliceChars: 1, firstLine: 0 });
    expect(sliced.rest).toEqual([]);
    expect(renders.calls.map((call) => call.text)).toEqual(['thr3e\n']);
  });
});

describe('captureBlockHtml', () => {
  it('copies the page html of each wrapper, passing over other nodes and unknown indices', async () => {
    const { html, blocks } = await renderBlocks('# A\n\nB', null);
    const root = document.createElement('article');
    root.innerHTML = `<p>foreign</p>${html}<div data-quillbay-block="7">stray</div><div data-quillbay-block="x">odd</div>`;
    root.querySelector('[data-quillbay-block="0"]')!.innerHTML = '<h1 id="a">A</h1>';
    captureBlockHtml(root, blocks);
    expect(blocks.map((block) => block.html)).toEqual(['<h1 id="a">A</h1>', '<p>B</p>']);
  });
});
