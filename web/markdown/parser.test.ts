import { marked, Marked, type Token } from 'marked';
import { describe, expect, it } from 'vitest';
import { displayMathStart, lexer, markdown, markdownExtensions, parseInline } from './parser';

// A fuzz table is CPU-bound: allow for a loaded machine.
const FUZZ_TIMEOUT_MS = 120_000;

type Shape = { type: string; raw: string; text?: string };
const shape = (tokens: Token[]): Shape[] =>
  tokens.map((token) => ({ type: token.type, raw: token.raw, ...('text' in token ? { text: token.text } : {}) }));
const inlineTypes = (text: string) => {
  const [paragraph] = lexer(text);
  return (paragraph as { tokens: Token[] }).tokens.map((token) => [token.type, token.raw]);
};

describe('inline math and highlights', () => {
  it.each([
    ['Price $5 and $6', [['text', 'Price '], ['mathInline', '$5 and $'], ['text', '6']]],
    ['\\$5 and $6', [['escape', '\\$'], ['text', '5 and '], ['text', '$6']]],
    ['==a== and ==b==', [['highlight', '==a=='], ['text', ' and '], ['highlight', '==b==']]],
    ['==a', [['text', '==a']]],
    ['==a\nb==', [['text', '==a'], ['br', '\n'], ['text', 'b==']]],
  ])('%j', (text, expected) => {
    // Adjacent text tokens may come split or joined; compare the concatenated runs.
    const joined = inlineTypes(text).reduce<string[][]>((runs, [type, raw]) => {
      const last = runs.at(-1);
      if (last && last[0] === 'text' && type === 'text') last[1] += raw!;
      else runs.push([type!, raw!]);
      return runs;
    }, []);
    const wanted = expected.reduce<string[][]>((runs, [type, raw]) => {
      const last = runs.at(-1);
      if (last && last[0] === 'text' && type === 'text') last[1] += raw!;
      else runs.push([type!, raw!]);
      return runs;
    }, []);
    expect(joined).toEqual(wanted);
  });

  it('takes the text of a formula without the white space at its ends, and parses inside a highlight', () => {
    const [paragraph] = lexer('$ x^2 $ ==**b** $y$==');
    const tokens = (paragraph as { tokens: Token[] }).tokens;
    expect(tokens[0]).toMatchObject({ type: 'mathInline', text: 'x^2' });
    expect(tokens[2]).toMatchObject({ type: 'highlight', text: '**b** $y$' });
    expect((tokens[2] as { tokens: Token[] }).tokens.map((token) => token.type)).toEqual(['strong', 'text', 'mathInline']);
  });
});

describe('display math', () => {
  it.each<[string, string, Shape[]]>([
    ['alone on a line', '$$x^2$$', [{ type: 'mathDisplay', raw: '$$x^2$$', text: 'x^2' }]],
    ['indented by two spaces it is a paragraph', '  $$x^2$$', [{ type: 'paragraph', raw: '  $$x^2$$', text: '$$x^2$$' }]],
    [
      'a paragraph line directly before "$$" ends there',
      'text\n$$\nx\n$$\n',
      [
        { type: 'paragraph', raw: 'text\n', text: 'text' },
        { type: 'mathDisplay', raw: '$$\nx\n$$\n', text: 'x' },
      ],
    ],
    ['blank lines inside', '$$\na\n\nb\n$$', [{ type: 'mathDisplay', raw: '$$\na\n\nb\n$$', text: 'a\n\nb' }]],
    [
      'a closing "$$" followed by text does not close',
      '$$a$$ b\n$$ \nafter',
      [
        { type: 'mathDisplay', raw: '$$a$$ b\n$$ \n', text: 'a$$ b' },
        { type: 'paragraph', raw: 'after', text: 'after' },
      ],
    ],
  ])('%s', (_name, text, expected) => {
    expect(shape(lexer(text))).toEqual(expected);
  });
});

describe('diagram fences', () => {
  const rendered = (info: string) => markdown.parse(`\`\`\`${info}\nA --> B & C\n\`\`\``, { async: false });
  it.each([
    ['mermaid', true],
    [' mermaid ', true],
    ['Mermaid', false],
    ['mermaid graph', false],
  ])('info string %j gives a diagram: %s', (info, diagram) => {
    const html = rendered(info);
    if (diagram) {
      expect(html).toBe(
        '<div class="mermaid" data-quillbay-type="mermaid" data-quillbay-source="A%20--%3E%20B%20%26%20C">A --&gt; B &amp; C</div>',
      );
    } else {
      expect(html).toContain('<pre><code class="language-');
      expect(html).toContain('A --&gt; B &amp; C\n</code></pre>');
    }
  });
});

describe('the configuration', () => {
  it('is installed once, on its own instance: the shared parser object stays at its defaults', () => {
    expect(marked.defaults.extensions).toBeNull();
    const renderers = Object.keys(markdown.defaults.extensions?.renderers ?? {});
    expect(renderers).toEqual(['highlight', 'mathDisplay', 'mathInline']);
    expect(markdown.defaults).toMatchObject({ gfm: true, breaks: true });
    // A second parse gives the same HTML: no extension was registered twice.
    expect(parseInline('==a==')).toBe('<mark>a</mark>');
    expect(parseInline('==a==')).toBe('<mark>a</mark>');
  });
});

// The bounded start hint must cut every paragraph exactly where the plain search does.
function literalHint(src: string): number | undefined {
  const at = src.indexOf('\n$$');
  return at < 0 ? undefined : at + 1;
}

function randomSource(seed: number) {
  let state = seed;
  return () => (state = (state * 16807) % 2147483647) / 2147483647;
}

const FRAGMENTS = ['text', 'more words', '$$', '$$x$$', '  $$y$$', '$$ a', 'b $$', '', ' ', '\t', '# h', 'T', '===',
  '---', '- item', '1. one', '> quote', '```', '~~~', '    code', '<div>', '</div>', '| a | b |', '| - | - |',
  '[a]: /x', '$x$', '==m==', '<!-- c -->', '<pre>', 'x', '$'];

describe('the display-math start hint', () => {
  it('gives the same tokens as a search over the whole rest, over a seeded fuzz table', () => {
    const literal = new Marked({
      gfm: true,
      breaks: true,
      extensions: markdownExtensions.map((extension) =>
        extension.name === 'mathDisplay' ? { ...extension, start: literalHint } : extension,
      ),
    });
    const random = randomSource(2024);
    for (let round = 0; round < 3000; round++) {
      const lines = Array.from({ length: 1 + Math.floor(random() * 12) }, () => FRAGMENTS[Math.floor(random() * FRAGMENTS.length)]);
      const text = lines.join(random() < 0.2 ? '\r\n' : '\n');
      expect(JSON.stringify(lexer(text)), JSON.stringify(text)).toBe(JSON.stringify(literal.lexer(text)));
    }
  }, FUZZ_TIMEOUT_MS);

  it('searches no further than the paragraph reaches', () => {
    expect(displayMathStart('ext\nmore\n$$x$$')).toBe(9);
    expect(displayMathStart('ext\n\n$$x$$')).toBeUndefined();
    expect(displayMathStart('ext\n# h\n$$x$$')).toBeUndefined();
    expect(displayMathStart('single')).toBeUndefined();
  });
});
