// HTML to Markdown: the program's rules, turndown's own rules as the converter sets them up, the
// pipe tables and the escaping of text, each as HTML in and Markdown out.
import { describe, expect, it } from 'vitest';
import { escapeTableCell, htmlToMarkdown, tableToMarkdown } from './htmlToMarkdown';

const inlineMath = (source: string, shown = source) =>
  `<span class="quillbay-katex quillbay-katex-inline" data-quillbay-type="math-inline" data-quillbay-source="${source}">${shown}</span>`;
const displayMath = (source: string, shown = source) =>
  `<div class="quillbay-katex quillbay-katex-display" data-quillbay-type="math-display" data-quillbay-source="${source}">${shown}</div>`;
const diagram = (source: string) =>
  `<div class="mermaid" data-quillbay-type="mermaid" data-quillbay-source="${source}"><svg><text>drawn</text></svg></div>`;
const image = (reference: string, attributes = '') => `<img src="asset://x" data-quillbay-image="${reference}"${attributes}>`;

describe('htmlToMarkdown', () => {
  it.each([
    ['a setext heading as ATX', '<h1>Title</h1><h2>Sub</h2>', '# Title\n\n## Sub'],
    ['emphasis with "_", strong with "**", a rule as "* * *"', '<p><em>a</em> <strong>b</strong></p><hr>', '_a_ **b**\n\n* * *'],
    ['a loose list as a tight one', '<ul><li><p>item a</p></li><li><p>item b</p></li></ul>', '- item a\n- item b'],
    ['an ordered list from its start, a nested list by four spaces', '<ol start="3"><li>a</li><li>b<ul><li>c</li></ul></li></ol>', '3. a\n4. b\n    - c'],
    ['an ordered list without a start from 1', '<ol><li>a</li><li>b</li></ol>', '1. a\n2. b'],
    [
      'task boxes with their trailing space, and the space after them',
      '<ul><li><input type="checkbox" checked disabled> done</li><li><input type="checkbox" disabled> todo</li></ul>',
      '- [x]  done\n- [ ]  todo',
    ],
    ['inline math from its source, whatever it shows', `<p>a ${inlineMath('x', '<span class="katex">𝑥</span>')} b</p>`, 'a $x$ b'],
    ['display math on three lines', displayMath('x%5E2'), '$$\nx^2\n$$'],
    ['an empty formula vanishes', `<p>a${inlineMath('', '')}b</p>`, 'ab'],
    ['a malformed source attribute as it is', `<p>${inlineMath('100%')}</p>`, '$100%$'],
    ['a diagram fenced with three backticks', diagram('A%20--%3E%20B'), '```mermaid\nA --> B\n```'],
    ['a raw image with a space in its reference', `<p>${image('my%20file.png', ' alt="a [b]"')}</p>`, '![a \\[b\\]](<my file.png>)'],
    ['an image without the marker through turndown, title kept', '<p><img src="http://x/a.png" alt="a" title="t"></p>', '![a](http://x/a.png "t")'],
    ['the line break as one LF', '<p>a<br>b</p>', 'a\nb'],
    ['u kept as HTML', '<p><u>x</u> y</p>', '<u>x</u> y'],
    ['u kept as HTML, an image inside with its reference', `<p><u>${image('a.png', ' alt="a"')}</u></p>`, '<u><img src="a.png" alt="a"></u>'],
    ['sup and sub around converted Markdown', '<p>x<sup><em>2</em></sup> y<sub>i</sub></p>', 'x<sup>_2_</sup> y<sub>i</sub>'],
    ['highlight and strike-through', '<p><mark>m</mark> <del>d</del> <s>s</s></p>', '==m== ~~d~~ ~~s~~'],
    ['code with its language in a fence', '<pre><code class="language-js">let a;\n</code></pre>', '```js\nlet a;\n```'],
    ['a link inline', '<p><a href="http://x.org/" title="T">x</a></p>', '[x](http://x.org/ "T")'],
    ['a blank paragraph as nothing, trailing white space gone', '<p>a</p><p> </p><p>b&nbsp;</p>', 'a\n\nb'],
  ])('%s', (_name, html, markdown) => {
    expect(htmlToMarkdown(html)).toBe(markdown);
  });

  describe('keeps what the next render needs', () => {
    it.each([
      // A continuation under a marker wider than four spaces would otherwise fall out of the item.
      ['continuation lines reach past a long marker', '<ol start="100"><li><p>a</p><ul><li>b</li></ul><p>c</p></li></ol>', '100. a\n     \n     - b\n     \n     c'],
      ['a diagram holding a backtick fence gets a longer fence', diagram('A%0A%60%60%60%0AB%0A%20%20%60%60%60%60'), '`````mermaid\nA\n```\nB\n  ````\n`````'],
      ['a local image reference decoded where it encodes back', `<p>${image('%E5%91%A8%E6%8A%A5_assets/a.png')}</p>`, '![](周报_assets/a.png)'],
      ['a reference whose decoding would change it stays encoded', `<p>${image('a%2Fb.png')} ${image('a%25.png')}</p>`, '![](a%2Fb.png) ![](a%25.png)'],
      ['a reference with a parenthesis between angle brackets', `<p>${image('a%20(1.png')}</p>`, '![](<a (1.png>)'],
      ['a raw reference with angle brackets and backslashes escaped', `<p>${image('a &gt;b\\_c.png')}</p>`, '![](<a \\>b\\\\_c.png>)'],
      ['a remote reference as the parser wrote it', `<p>${image('http://x/%E5%9B%BE.png')}</p>`, '![](http://x/%E5%9B%BE.png)'],
      ['an image keeps its title', `<p>${image('a.png', ' alt="x" title="say &quot;hi&quot;"')}</p>`, '![x](a.png "say \\"hi\\"")'],
      [
        'an address in a link\'s text escaped like any text, outside it as written',
        '<p><a href="http://x.org/~a~/b">http://x.org/~a~/b</a> http://x.org/~c</p>',
        '[http://x.org/\\~a\\~/b](http://x.org/~a~/b) http://x.org/~c',
      ],
      ['blank lines inside code stay', '<pre><code>a\n\n\n\nb\n</code></pre><p>c</p>', '```\na\n\n\n\nb\n```\n\nc'],
      ['blank lines inside a display formula stay', displayMath('a%0A%0A%0A%0Ab'), '$$\na\n\n\n\nb\n$$'],
    ])('%s', (_name, html, markdown) => {
      expect(htmlToMarkdown(html)).toBe(markdown);
    });
  });

  describe('a pre without code as a fenced code block of its text', () => {
    it.each([
      ['as written, nothing escaped', '<pre>_.each([1, 2, 3], alert); a &lt;b&gt; &amp; *c*\n</pre><p>after</p>', '```\n_.each([1, 2, 3], alert); a <b> & *c*\n```\n\nafter'],
      [
        'highlighting spans as their text, line breaks and blank lines kept, the language of its class',
        '<pre class="x language-js"><span class="k">var</span> a;<br><br><br><br>b\n\n\n\nc</pre>',
        '```js\nvar a;\n\n\n\nb\n\n\n\nc\n```',
      ],
      ['a fence inside gets a longer one', '<pre>a\n```\n  ````\nb</pre>', '`````\na\n```\n  ````\nb\n`````'],
      ['code that does not start the pre', '<pre> <code>x = 1</code></pre>', '```\n x = 1\n```'],
    ])('%s', (_name, html, markdown) => {
      expect(htmlToMarkdown(html)).toBe(markdown);
    });
  });

  it.each([
    ['dollar signs', 'Price $5 and $6', 'Price \\$5 and \\$6'],
    ['pairs of equals signs', 'a ==b== c', 'a \\=\\=b\\=\\= c'],
    ['tildes', '~b~ and ~~b~~', '\\~b\\~ and \\~\\~b\\~\\~'],
    ['an angle bracket', 'a<b and c>d', 'a\\<b and c>d'],
    ['an ampersand that starts a reference', '&amp; &copy; &#169; & x', '\\&amp; \\&copy; \\&#169; & x'],
    ['"N)" at a line start', '1) x', '1\\) x'],
    ['a bare web address', 'see http://example.com/a_b*c now', 'see http://example.com/a_b*c now'],
    ['a bare e-mail address', 'mail a_b@example.com', 'mail a_b@example.com'],
    ['turndown\'s own escapes', '# a *b* _c_ [d] `e`', '\\# a \\*b\\* \\_c\\_ \\[d\\] \\`e\\`'],
  ])('escapes %s in text', (_name, text, markdown) => {
    const escaped = text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    expect(htmlToMarkdown(`<p>${escaped}</p>`)).toBe(markdown);
  });
});

describe('pipe tables', () => {
  it.each([
    [
      'header alignment, "|" in a cell, two paragraphs, an empty cell',
      '<table><thead><tr><th align="center">a|b</th><th style="text-align: right">c</th><th align="left">d</th><th>e</th></tr></thead>' +
        '<tbody><tr><td><p>a</p><p>b</p></td><td></td></tr></tbody></table>',
      '| a\\|b | c | d | e |\n| :---: | ---: | :--- | --- |\n| a<br><br>b |   |   |   |',
    ],
    ['a cell showing "a \\| b"', '<table><tr><th>a \\| b</th></tr></table>', '| a \\\\\\| b |\n| --- |'],
    ['a code span with a pipe', '<table><tr><th><code>a|b</code></th></tr></table>', '| `a\\|b` |\n| --- |'],
    ['a table whose cell carries colspan "1" stays HTML', '<table><tr><td colspan="1">x</td></tr></table>', '<table><tbody><tr><td colspan="1">x</td></tr></tbody></table>'],
    ['a table with a nested table stays HTML', '<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>', '<table><tbody><tr><td><table><tbody><tr><td>x</td></tr></tbody></table></td></tr></tbody></table>'],
    ['a table without cells vanishes', '<p>a</p><table><tr></tr></table><p>b</p>', 'a\n\nb'],
    [
      'a table kept as HTML without what the page added to its images',
      `<table><tr><td colspan="2">${image('a b.png', ' style="width:128px" class="wide quillbay-image-error"')}</td></tr>` +
        `<tr><td data-quillbay-x="1">${image('', ' class="quillbay-image-error"')}</td></tr></table>`,
      '<table><tbody><tr><td colspan="2"><img src="a b.png" style="width:128px" class="wide"></td></tr><tr><td><img></td></tr></tbody></table>',
    ],
  ])('%s', (_name, html, markdown) => {
    expect(htmlToMarkdown(html)).toBe(markdown);
  });

  it('takes the alignment from the header section even when the footer comes first', () => {
    const table = document.createElement('table');
    table.innerHTML =
      '<tfoot><tr><td align="right">f</td></tr></tfoot><thead><tr><th align="center">h</th></tr></thead><tbody><tr><td>b</td></tr></tbody>';
    expect(tableToMarkdown(table, (html) => html)).toBe('\n\n| f |\n| :---: |\n| h |\n| b |\n\n');
  });

  it.each([
    ['a|b', 'a\\|b'],
    ['a\\|b', 'a\\|b'],
    ['a\\\\|b', 'a\\\\\\|b'],
    ['a\nb', 'a<br>b'],
    ['  x  ', 'x'],
    ['', ' '],
  ])('escapeTableCell(%j) is %j', (text, cell) => {
    expect(escapeTableCell(text)).toBe(cell);
  });
});
