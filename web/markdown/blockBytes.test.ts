import { describe, expect, it } from 'vitest';
import { blockBytes } from './blockBytes';
import { renderBlocks } from './blocks';

async function bytesOf(text: string) {
  const { blocks } = await renderBlocks(text, null);
  const bytes = blockBytes(text, blocks);
  return { blocks, bytes, texts: blocks.map((block) => bytes.text(block.index)) };
}

describe('blockBytes', () => {
  it.each([
    ['LF only', '# T\n\none\ntwo\n\n- a\n- b\n'],
    ['CR LF only', '# T\r\n\r\none\r\ntwo\r\n\r\n- a\r\n- b\r\n'],
    ['lone CR only', '# T\r\rone\rtwo\r\r- a\r- b\r'],
    ['mixed, with a CR LF inside a block and no final break', '# T\n\r\none\r\ntwo\n\n```\ncode\r\n```\r\n\r\nlast'],
    ['blank lines at the start', '\r\n\r\n# T\r\n'],
  ])('cuts %s into the exact text of each block', async (_name, text) => {
    const { blocks, texts } = await bytesOf(text);
    expect(texts.join('')).toBe(text);
    // Each block's exact text is its source with its own breaks.
    expect(texts.map((slice) => slice.replace(/\r\n?/g, '\n'))).toEqual(blocks.map((block) => block.source));
  });

  it('gives the document’s line break when all agree, else the one the block had, else the nearest before it', async () => {
    const uniform = await bytesOf('# T\r\n\r\none\r\n\r\ntwo');
    expect(uniform.blocks.map((block) => uniform.bytes.lineBreak(block.index))).toEqual(['\r\n', '\r\n', '\r\n']);
    const mixed = await bytesOf('# T\n\none\r\n\r\ntwo\r\rthree');
    expect(mixed.texts).toEqual(['# T\n\n', 'one\r\n\r\n', 'two\r\r', 'three']);
    expect(mixed.blocks.map((block) => mixed.bytes.lineBreak(block.index))).toEqual(['\n', '\r\n', '\r', '\r']);
    const lf = await bytesOf('one\n\ntwo\n');
    expect(lf.bytes.lineBreak(1)).toBe('\n');
  });
});
