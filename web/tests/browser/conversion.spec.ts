// HTML back to Markdown in Chromium, where the sanitiser works as in the web view: the
// preview's page written back block by block, text written back from the page rendering as the same
// text, and an imported hostile page leaving nothing live in its Markdown.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from './browser';
import { serveMarkdownPage } from './markdown-page/serve';
import { shownText, writeBack } from './roundTrip';
import type { StaticServer } from './staticServer';

let browser: Browser;
let server: StaticServer;
let page: Page;
const pageErrors: string[] = [];

beforeAll(async () => {
  server = await serveMarkdownPage();
  browser = await launchBrowser();
  page = await browser.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(server.url);
  await page.waitForFunction(() => window.markdownHarness !== undefined);
});

afterAll(async () => {
  expect(pageErrors).toEqual([]);
  await browser?.close();
  await server?.close();
});

interface Rerendered {
  markdown: string;
  text: string;
  elements: string[];
  hrefs: string[];
}

/**
 * Puts `text` into a touched block's HTML (in a paragraph, or a table's only cell), writes it as
 * Markdown, renders that again and reads what the page would show.
 */
function rerender(text: string, inCell: boolean): Promise<Rerendered> {
  return page.evaluate(
    async ([shown, cell]) => {
      const holder = document.createElement(cell ? 'th' : 'p');
      holder.textContent = shown;
      const html = cell ? `<table><thead><tr>${holder.outerHTML}</tr></thead></table>` : holder.outerHTML;
      const markdown = window.markdownHarness.htmlToMarkdown(html);
      const rendered = document.createElement('div');
      rendered.innerHTML = await window.markdownHarness.renderMarkdown(markdown, null);
      const shownIn = rendered.querySelector(cell ? 'th' : 'p');
      return {
        markdown,
        text: shownIn?.textContent ?? '',
        elements: Array.from(rendered.querySelectorAll('*'), (element) => element.tagName.toLowerCase()),
        hrefs: Array.from(rendered.querySelectorAll('a'), (link) => link.getAttribute('href') ?? ''),
      };
    },
    [text, inCell] as const,
  );
}

describe('text of a touched block', () => {
  const texts = [
    'Price $5 and $6',
    'a ==b== c',
    '~b~',
    '~~b~~',
    'a<b and c>d',
    'typed &amp; and &copy;',
    '1) x',
    '<script>alert(1)</script>',
    'a \\| b',
    '# not a heading',
    '100. not a list',
  ];
  const paragraph = ['p'];
  const table = ['table', 'thead', 'tr', 'th'];

  it.each(texts)('renders again as the same text and no new element: %j', async (text) => {
    const asParagraph = await rerender(text, false);
    expect(asParagraph.text, asParagraph.markdown).toBe(text);
    expect(asParagraph.elements).toEqual(paragraph);
    const asCell = await rerender(text, true);
    expect(asCell.text, asCell.markdown).toBe(text);
    expect(asCell.elements).toEqual(table);
  });

  it.each([
    ['http://example.com/a_b', 'http://example.com/a_b'],
    ['write to a_b@example.com', 'mailto:a_b@example.com'],
  ])('keeps a bare address one link without backslashes: %s', async (text, href) => {
    const rerendered = await rerender(text, false);
    expect(rerendered.text).toBe(text);
    expect(rerendered.elements).toEqual(['p', 'a']);
    expect(rerendered.hrefs).toEqual([href]);
  });
});

it('keeps an address in a link\'s text the link\'s text, and a bare one a link of its own', async () => {
  const found = await page.evaluate(async () => {
    const { htmlToMarkdown, renderMarkdown } = window.markdownHarness;
    const markdown = htmlToMarkdown('<p><a href="http://x.org/~a~/b">http://x.org/~a~/b</a> and http://x.org/~c~/d</p>');
    const rendered = document.createElement('div');
    rendered.innerHTML = await renderMarkdown(markdown, null);
    return {
      text: rendered.textContent?.trim(),
      links: Array.from(rendered.querySelectorAll('a'), (link) => [link.getAttribute('href'), link.textContent]),
      elements: Array.from(rendered.querySelectorAll('*'), (element) => element.tagName.toLowerCase()),
    };
  });
  expect(found).toEqual({
    text: 'http://x.org/~a~/b and http://x.org/~c~/d',
    links: [
      ['http://x.org/~a~/b', 'http://x.org/~a~/b'],
      ['http://x.org/~c~/d', 'http://x.org/~c~/d'],
    ],
    elements: ['p', 'a', 'a'],
  });
});

describe('an imported hostile page', () => {
  const hostile = `<!doctype html><html><head><title>Hostile title</title>
<style>p { color: red }</style><script>window.flag = 'head script'</script></head>
<body onload="window.flag = 'load'">
<p onclick="window.flag = 'click'">Hello <a href="javascript:window.flag = 'link'">there</a></p>
<script>window.flag = 'body script'</script>
<table><tr><td colspan="2"><img src="x.png" onerror="window.flag = 'merged'">merged</td></tr></table>
<p><u onclick="window.flag = 'u'">under</u> <svg><a href="javascript:alert(1)"><text>svg</text></a></svg></p>
<p>&lt;img src=x onerror="window.flag = 'text'"&gt;</p>
<style>.late { color: blue }</style>
</body></html>`;

  it('gives the body\'s text only, and Markdown that parses to nothing live', async () => {
    const found = await page.evaluate((source) => {
      const markdown = window.markdownHarness.htmlFileToMarkdown(new TextEncoder().encode(source));
      const parsed = document.createElement('template');
      parsed.innerHTML = window.markdownHarness.parseUnsanitized(markdown);
      const elements = Array.from(parsed.content.querySelectorAll('*'));
      return {
        markdown,
        scripts: parsed.content.querySelectorAll('script, style').length,
        handlers: elements.flatMap((element) => element.getAttributeNames().filter((name) => name.startsWith('on'))),
        scriptAddresses: elements.flatMap((element) =>
          ['href', 'src', 'xlink:href'].map((name) => element.getAttribute(name) ?? '').filter((value) => /^\s*javascript:/i.test(value)),
        ),
        text: parsed.content.textContent ?? '',
      };
    }, hostile);
    expect(found.scripts, found.markdown).toBe(0);
    expect(found.handlers, found.markdown).toEqual([]);
    expect(found.scriptAddresses, found.markdown).toEqual([]);
    for (const shown of ['Hello', 'there', 'merged', 'under', `<img src=x onerror="window.flag = 'text'">`]) {
      expect(found.text).toContain(shown);
    }
    for (const hidden of ['Hostile title', 'color', 'head script', 'body script']) expect(found.markdown).not.toContain(hidden);
  });
});

// CommonMark-style examples: each source, and what it reads back as once its block is touched.
const corpus: [name: string, source: string, touched: string][] = [
  ['a list with a nested list', '- a\n- b\n  - c\n- d\n', '- a\n- b\n    - c\n- d'],
  ['a loose list', '* a\n\n* b\n', '- a\n- b'],
  ['an ordered list from 3', '3. x\n4. y\n', '3. x\n4. y'],
  ['an ordered list from 100', '100. a\n\n     continued\n\n     - nested\n101. b\n', '100. a\n     \n     continued\n     \n     - nested\n101. b'],
  ['emphasis', '*a* **b** _c_ __d__ ***e***\n', '_a_ **b** _c_ **d** _**e**_'],
  ['code spans with backticks', 'a `` ` `` b ```x `` y``` c\n', 'a `` ` `` b `x `` y` c'],
  ['backslash escapes', '\\*not\\* \\_em\\_ \\# \\[x\\] \\\\ \\$ 1\\. a\n', '\\*not\\* \\_em\\_ # \\[x\\] \\\\ \\$ 1. a'],
  ['a table with "\\|" in cells', '| a \\| b | c |\n|:-:|--:|\n| `x\\|y` | \\\\ |\n', '| a \\| b | c |\n| :---: | ---: |\n| `x\\|y` | \\\\ |'],
  ['inline math', 'Euler $e^{i\\pi} + 1 = 0$ and $ x $\n', 'Euler $e^{i\\pi} + 1 = 0$ and $x$'],
  ['display math with a blank line', '$$\n\\int_0^1 x\\,dx\n\n= \\frac12\n$$\n', '$$\n\\int_0^1 x\\,dx\n\n= \\frac12\n$$'],
  ['a diagram fenced with backticks', '```mermaid\ngraph TD\nA --> B\n```\n', '```mermaid\ngraph TD\nA --> B\n```'],
  ['a diagram fenced with tildes, holding a backtick fence', '~~~mermaid\ngraph TD\nA --> B & C\n```\n~~~\n', '````mermaid\ngraph TD\nA --> B & C\n```\n````'],
  ['an HTML block', '<div class="note">\n*x* <b>y</b>\n</div>\n', '\\*x\\* **y**'],
  [
    'reference links defined at the end',
    'See [the site][site] and [Other].\n\n[site]: https://example.com/a_b "Title"\n[other]: </my page.md>\n',
    'See [the site](https://example.com/a_b "Title") and [Other](/my%20page.md).',
  ],
  ['hard breaks', 'line one  \nline two\\\nline three\nline four\n', 'line one\nline two\nline three\nline four'],
  ['a setext heading', 'Title\n=====\n', '# Title'],
  ['task items', '- [x] done\n- [ ] todo\n', '- [x]  done\n- [ ]  todo'],
  ['highlight, strike-through, u, sup', '==mark== ~~del~~ <u>u</u> x<sup>2</sup>\n', '==mark== ~~del~~ <u>u</u> x<sup>2</sup>'],
  ['images as written', '![图 a](<images/my photo.png> "T") ![b](周报_assets/b.png)\n', '![图 a](<images/my photo.png> "T") ![b](周报_assets/b.png)'],
  ['code with blank lines and a backtick run inside', '````js\nlet a = "```";\n\n\n\nlet b;\n````\n', '```js\nlet a = "```";\n\n\n\nlet b;\n```'],
  ['quotes', '> quoted *text*\n> > nested\n', '> quoted _text_\n> \n> > nested'],
];

describe('the preview written back', () => {
  const framed = (source: string) => `Before.\n\n${source}\nAfter.\n`;

  it('gives a whole untouched article back byte for byte, CR LF as LF', async () => {
    const article = corpus.map(([, source]) => source).join('\n') + '# CR LF\r\n\r\ntext *a*\r\nline\r\n';
    const { written } = await writeBack(page, article);
    expect(written).toBe(article.replace(/\r\n?/g, '\n'));
  });

  it.each(corpus)('%s: untouched byte for byte, touched as the page shows it, the others unchanged', async (_name, source, touched) => {
    const untouched = await writeBack(page, framed(source));
    expect(untouched.written).toBe(framed(source));
    const { written, sources } = await writeBack(page, framed(source), [1]);
    expect(written).toBe(['Before.\n\n', `${touched}\n\n`, ...sources.slice(2)].join(''));
    // Rendered again, the page shows the same text.
    expect(await shownText(page, written)).toBe(await shownText(page, framed(source)));
  });

  it('converts a wrapper the user emptied to a blank line pair and keeps every other block', async () => {
    const text = '# A\n\nPara one\n\nPara two\n';
    const written = await page.evaluate(async (markdown) => {
      const { renderBlocks, assignHeadingIds, captureBlockHtml, serializePreview } = window.markdownHarness;
      const article = document.createElement('article');
      const { html, blocks } = await renderBlocks(markdown, null);
      article.innerHTML = html;
      assignHeadingIds(article);
      captureBlockHtml(article, blocks);
      article.children[1]!.replaceChildren();
      article.children[2]!.querySelector('p')!.append(' typed $5');
      return serializePreview(article, blocks);
    }, text);
    expect(written).toBe('# A\n\n\n\nPara two typed \\$5\n');
  });

  // The write-back compares only the wrappers a change reached since it last found them unchanged;
  // each change here comes after a first write-back of the same page.
  it.each([
    ['text typed deep inside', 'text'],
    ['an attribute set on an image', 'attribute'],
    ['an element taken out', 'remove'],
    ['a wrapper taken out, changed while out, put back', 'detached'],
    ['an element moved from the next wrapper', 'move'],
    ['the wrapper\'s own index', 'index'],
  ])('sees a change made between two write-backs: %s', async (_name, change) => {
    const text = 'Para *one* ![i](a.png)\n\nPara two **b**\n\nPara three\n';
    const [first, second] = await page.evaluate(
      async ([markdown, kind]) => {
        const { renderBlocks, captureBlockHtml, serializePreview } = window.markdownHarness;
        const article = document.createElement('article');
        document.body.append(article);
        const { html, blocks } = await renderBlocks(markdown, null);
        article.innerHTML = html;
        captureBlockHtml(article, blocks);
        const before = serializePreview(article, blocks);
        const [one, two] = Array.from(article.children);
        if (kind === 'text') (one!.querySelector('em')!.firstChild as Text).data = 'uno';
        if (kind === 'attribute') one!.querySelector('img')!.classList.add('failed');
        if (kind === 'remove') one!.querySelector('em')!.remove();
        if (kind === 'detached') {
          one!.remove();
          await new Promise((resolve) => setTimeout(resolve));
          one!.querySelector('em')!.textContent = 'uno';
          article.prepend(one!);
        }
        if (kind === 'move') one!.querySelector('p')!.append(two!.querySelector('strong')!);
        if (kind === 'index') one!.setAttribute('data-quillbay-block', '1');
        const after = serializePreview(article, blocks);
        article.remove();
        return [before, after];
      },
      [text, change] as const,
    );
    expect(first).toBe(text);
    const expected: Record<string, string> = {
      text: 'Para _uno_ ![i](a.png)\n\nPara two **b**\n\nPara three\n',
      attribute: 'Para _one_ ![i](a.png)\n\nPara two **b**\n\nPara three\n',
      remove: 'Para ![i](a.png)\n\nPara two **b**\n\nPara three\n',
      detached: 'Para _uno_ ![i](a.png)\n\nPara two **b**\n\nPara three\n',
      move: 'Para _one_ ![i](a.png)**b**\n\nPara two\n\nPara three\n',
      index: 'Para _one_ ![i](a.png)\n\nPara two **b**\n\nPara three\n',
    };
    expect(second).toBe(expected[change]);
  });
});

