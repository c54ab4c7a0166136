// The sanitiser needs a real browser and lets everything through here (tests/unitSetup.ts): lines,
// levels, the id numbering and the formula text. The ids against the real page are a browser test.
import { describe, expect, it } from 'vitest';
import { extractOutline } from './outline';

describe('extractOutline', () => {
  it.each<[string, string, [number, number, string][]]>([
    ['ATX and setext headings', '# One\n\nTitle\n=====\n\n## Two', [[1, 0, 'One'], [1, 2, 'Title'], [2, 5, 'Two']]],
    ['no heading inside a fence', '```\n# not\n```\n# Real', [[1, 3, 'Real']]],
    ['CR LF counts one line', '# A\r\n\r\n# B\r\n', [[1, 0, 'A'], [1, 2, 'B']]],
    ['headings in a list or quote give no item', '- # Listed\n\n> # Quoted\n\n### Top', [[3, 4, 'Top']]],
    ['a repeated definition counts its lines', '[a]: /x\n[a]: /y\n# H', [[1, 2, 'H']]],
    ['a reference link keeps its brackets in the text', '# See [a]\n\n[a]: /x', [[1, 0, 'See [a]']]],
  ])('%s', (_name, text, expected) => {
    expect(extractOutline(text).map((item) => [item.level, item.line, item.text])).toEqual(expected);
  });

  it('numbers ids over every heading on the page, quoted, listed and raw ones included', () => {
    expect(extractOutline('# Notes\n> # Notes\n# Notes').map((item) => [item.line, item.id])).toEqual([
      [0, 'notes'],
      [2, 'notes-2'],
    ]);
    expect(extractOutline('- ## Intro\n\n<h2>Intro</h2>\n\n# Intro\n\n# ???').map((item) => item.id)).toEqual(['intro-2', 'section-3']);
  });

  it('shows a formula once, as its source', () => {
    expect(extractOutline('# Energy $E=mc^2$')[0]!.text).toBe('Energy E=mc^2');
  });

  it('gives after each change of the text the outline a fresh parse gives, reusing the blocks it parsed before', () => {
    const steps = [
      '# Notes\n\n> # Notes\n\ntext\n\n## Part $x$\n',
      '# Notes\n\n> # Notes\n\ntext and more\n\n# Notes\n\n## Part $x$\n',
      '> # Notes\n\n# Notes\n\n## Part $x$\n\n[a]: /x\n',
      '# Notes\n\n## Part $x$\n\n# See [a]\n\n[a]: /x\n',
      '# Go [a][b]\n\ntext\n',
      '# Go [a][b]\n\ntext\n\n[b]: /y\n',
    ];
    const reused = steps.map((text) => extractOutline(text));
    const fresh = steps.map((text) => {
      extractOutline('# Something else [b]\n\n[b]: /elsewhere\n'); // another document's parses only
      return extractOutline(text);
    });
    expect(reused).toEqual(fresh);
    expect(reused[1]!.map((item) => item.id)).toEqual(['notes', 'notes-2', 'part-x']);
    expect(reused[4]![0]!.id).not.toBe(reused[5]![0]!.id); // a definition changes the page's heading text
  });
});
