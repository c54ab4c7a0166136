import { describe, expect, it } from 'vitest';
import { blockKind, estimateHeight } from './blockSizes';

const METRICS = { lineHeight: 20, charsPerLine: 40 };

describe('blockKind', () => {
  it.each([
    ['# Title\n\n', 'heading'],
    ['Title\n===\n', 'heading'],
    ['```ts\nx\n```\n', 'code'],
    ['~~~\nx\n~~~\n', 'code'],
    ['```mermaid\ngraph TD\n```\n', 'diagram'],
    ['$$\nx^2\n$$\n', 'formula'],
    ['| a | b |\n| - | - |\n| 1 | 2 |\n', 'table'],
    ['- one\n- two\n', 'list'],
    ['3. three\n', 'list'],
    ['> quoted\n', 'quote'],
    ['---\n', 'rule'],
    ['![cat](cat.png)\n', 'image'],
    ['plain words\n', 'paragraph'],
    ['\n\n', 'blank'],
  ])('%j is a %s', (source, kind) => {
    expect(blockKind(source)).toBe(kind);
  });
});

describe('estimateHeight', () => {
  it.each([
    // source → lines of 20 px
    ['a short paragraph', 'one line\n\n', 1.5],
    ['a paragraph that wraps to three lines', `${'x'.repeat(100)}\n`, 3.5],
    ['wide characters taking two places', `${'中'.repeat(30)}\n`, 2.5],
    ['a heading', '## Heading\n\n', 2.6],
    ['a code block, one line a code line', '```\na\nb\nc\nd\n```\n', 0.85 * 4 + 1.7],
    ['a table, one row a line without the delimiter row', '| a |\n| - |\n| 1 |\n| 2 |\n', 3 * 1.35 + 0.5],
    ['a diagram', '```mermaid\ngraph TD\n  A --> B\n```\n', 10],
    ['a display formula', '$$\nx\n$$\n', 2.5],
    ['an image', '![a](b.png)\n', 10],
  ])('%s', (_name, source, lines) => {
    expect(estimateHeight(source, METRICS)).toBe(Math.round(lines * 20));
  });

  it('grows with the lines of a block and gives nothing to blank lines', () => {
    const list = (items: number) => Array.from({ length: items }, (_, index) => `- item ${index}`).join('\n');
    expect(estimateHeight(list(10), METRICS)).toBeGreaterThan(estimateHeight(list(2), METRICS) * 4);
    expect(estimateHeight('\n\n', METRICS)).toBe(0);
  });
});
