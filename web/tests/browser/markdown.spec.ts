// Rendered Markdown in a real browser with the real sanitiser: the HTML the engine gives, images
// resolved through a stand-in bridge, hostile documents shown by the preview, and the look.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, luminance, screenshot, styleOf } from './browser';
import { serveMarkdownPage } from './markdown-page/serve';
import type { StaticServer } from './staticServer';

let browser: Browser;
let server: StaticServer;

beforeAll(async () => {
  server = await serveMarkdownPage();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

interface Opened {
  page: Page;
  dialogs: string[];
}

/** Runs `body` on a fresh test page; the page must not have failed. */
async function withPage(body: (opened: Opened) => Promise<void>, width = 1200): Promise<void> {
  const context = await browser.newContext({ viewport: { width: width + 40, height: 800 } });
  const page = await context.newPage();
  const errors: string[] = [];
  const dialogs: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => window.markdownHarness !== undefined);
    await page.evaluate((px) => window.markdownHarness.setWidth(px), width);
    await body({ page, dialogs });
    expect(errors).toEqual([]);
  } finally {
    await context.close();
  }
}

const render = (page: Page, text: string, path: string | null = null) =>
  page.evaluate(([markdown, documentPath]) => window.markdownHarness.renderMarkdown(markdown!, documentPath ?? null), [text, path]);

/** Shows the text in the preview and waits for that render (diagrams drawn) to finish. */
async function show(page: Page, text: string, path: string | null = null): Promise<void> {
  const before = await page.evaluate(() => window.markdownHarness.renders);
  await page.evaluate(([markdown, documentPath]) => window.markdownHarness.show(markdown!, documentPath ?? null), [text, path]);
  await page.waitForFunction((count) => window.markdownHarness.renders > count, before, { timeout: 30_000 });
}

describe('renderMarkdown', () => {
  it.each([
    ['display math, its attributes in order', '$$x^2$$', /^<div class="quillbay-katex quillbay-katex-display" data-quillbay-type="math-display" data-quillbay-source="x%5E2"><span class="katex-display">/],
    ['inline math', 'a $y$ b', /<span class="quillbay-katex quillbay-katex-inline" data-quillbay-type="math-inline" data-quillbay-source="y"><span class="katex">/],
    ['a diagram, its text escaped', '```mermaid\nA --> B & C\n```', /^<div class="mermaid" data-quillbay-type="mermaid" data-quillbay-source="A%20--%3E%20B%20%26%20C">A --&gt; B &amp; C<\/div>$/],
    ['a disabled task box', '- [x] done', /<input checked="" disabled="" type="checkbox">/],
    ['a highlight', '==a== and ==b==', /<p><mark>a<\/mark> and <mark>b<\/mark><\/p>/],
    ['a heading id', '# Hello, World!', /^<h1 id="hello-world">Hello, World!<\/h1>/],
    ['a raw link opened outside', '<a href="https://x.org" target="_self">x</a>', /<a href="https:\/\/x.org" target="_blank" rel="noreferrer">x<\/a>/],
    ['an in-page link stays in the page', '[Intro](#intro)', /<p><a href="#intro" rel="noreferrer">Intro<\/a><\/p>/],
    ['a style element goes, first or not', '<style>p{}</style>\n\nNote <style>body{display:none}</style>', /^<p>Note <\/p>$/],
    ['a form goes, its button stays', '<form><button>OK</button></form>', /^<button>OK<\/button>$/],
  ])('%s', async (_name, text, expected) => {
    await withPage(async ({ page }) => {
      expect((await render(page, text)).trim()).toMatch(expected);
    });
  });

  it('keeps the source of a formula KaTeX cannot parse and shows its error', async () => {
    await withPage(async ({ page }) => {
      const html = await render(page, '$\\frac{1}{$');
      expect(html).toContain('data-quillbay-source="%5Cfrac%7B1%7D%7B"');
      expect(html).toContain('katex-error');
    });
  });

  it('marks images with their reference; an untitled document keeps it as the address', async () => {
    await withPage(async ({ page }) => {
      expect((await render(page, '![图](<images/my photo.png>)')).trim()).toBe(
        '<p><img src="images/my%20photo.png" alt="图" data-quillbay-image="images/my%20photo.png" loading="lazy"></p>',
      );
    });
  });
});

/** A stand-in desktop bridge whose calls wait until the test answers them. */
function installHeldBridge(page: Page) {
  return page.evaluate(() => {
    const held: { command: string; args: Record<string, unknown>; resolve(v: unknown): void; reject(e: unknown): void }[] = [];
    const record = window as unknown as { heldCalls: typeof held; callLog: string[] };
    record.heldCalls = held;
    record.callLog = [];
    window.__QUILLBAY_INTERNALS__ = {
      invoke: (command, args) =>
        new Promise((resolve, reject) => {
          record.callLog.push(`${command} ${JSON.stringify(args)}`);
          held.push({ command, args: args as Record<string, unknown>, resolve, reject });
        }),
      registerCallback: () => 0,
      unregisterCallback: () => undefined,
    };
  });
}

const heldCount = (page: Page) => page.evaluate(() => (window as unknown as { heldCalls: unknown[] }).heldCalls.length);

/** Answers the one held call: a folder for dirname, the joined path for join. */
function answerHeldCall(page: Page, fail = false) {
  return page.evaluate((failing) => {
    const call = (window as unknown as { heldCalls: { command: string; args: { paths?: string[] }; resolve(v: unknown): void; reject(e: unknown): void }[] }).heldCalls.shift()!;
    if (failing) call.reject('no such folder');
    else call.resolve(call.command === 'plugin:path|dirname' ? '/docs' : call.args.paths!.join('/'));
  }, fail);
}

describe('renderMarkdownEach', () => {
  it('gives every text exactly its own rendering, over a seeded fuzz table', async () => {
    await withPage(async ({ page }) => {
      const mismatches = await page.evaluate(async () => {
        const h = window.markdownHarness;
        const texts = [...h.randomTexts(11, 400), '# A', '# A', '<div>open', 'after', '<pre>', '$x$ ![i](a b.png)'];
        const together = await h.renderMarkdownEach(texts, null);
        const alone = await Promise.all(texts.map((text) => h.renderMarkdown(text, null)));
        return texts.filter((_, index) => together[index] !== alone[index]);
      });
      expect(mismatches).toEqual([]);
    });
  });
});

describe('image resolution', () => {
  it('resolves the images one after another, in document order', async () => {
    await withPage(async ({ page }) => {
      await installHeldBridge(page);
      const rendering = page.evaluate(() => window.markdownHarness.renderMarkdown('![a](a.png) ![b](b.png)\n\n![c](https://x.org/c.png)', '/docs/n.md'));
      for (let call = 0; call < 4; call++) {
        await expect.poll(() => heldCount(page)).toBe(1);
        await answerHeldCall(page);
      }
      const html = await rendering;
      expect(await page.evaluate(() => (window as unknown as { callLog: string[] }).callLog)).toEqual([
        'plugin:path|dirname {"path":"/docs/n.md"}',
        'plugin:path|join {"paths":["/docs","a.png"]}',
        'plugin:path|dirname {"path":"/docs/n.md"}',
        'plugin:path|join {"paths":["/docs","b.png"]}',
      ]);
      expect(html).toContain('<img src="asset://localhost/%2Fdocs%2Fa.png" alt="a" data-quillbay-image="a.png" loading="lazy">');
      expect(html).toContain('<img src="https://x.org/c.png" alt="c" data-quillbay-image="https://x.org/c.png" loading="lazy">');
    });
  });

  it('fails the render when an image cannot be resolved', async () => {
    await withPage(async ({ page }) => {
      await installHeldBridge(page);
      const rendering = page.evaluate(() => window.markdownHarness.renderMarkdown('![a](a.png)', '/docs/n.md').then(() => 'rendered', (e) => `failed: ${e}`));
      await expect.poll(() => heldCount(page)).toBe(1);
      await answerHeldCall(page, true);
      expect(await rendering).toMatch(/^failed: .*no such folder$/);
    });
  });
});

// Each payload sets window.pwned if any of its script runs.
const HOSTILE = [
  '<script>window.pwned = 1</script>',
  '<img src="x" onerror="window.pwned = 2">',
  '<svg onload="window.pwned = 3"><circle r="4"/></svg>',
  '<svg><script>window.pwned = 4</script></svg>',
  '<svg><a xlink:href="javascript:window.pwned=5"><text y="20">svg link</text></a></svg>',
  '<svg><a><animate attributeName="href" to="javascript:window.pwned=6"/><text y="20">animated</text></a></svg>',
  '<iframe srcdoc="<script>parent.pwned = 7</script>"></iframe>',
  '<object data="javascript:window.pwned=8"></object><embed src="javascript:window.pwned=8">',
  '<a href="JaVaScRiPt:window.pwned=9">mixed case</a>',
  '<a href="&#106;avascript:window.pwned=10">entity</a>',
  '<a href=" javascript:window.pwned=11">leading space</a>',
  '[md link](javascript:window.pwned=12)',
  '![md image](javascript:window.pwned=13)',
  '<a href="data:text/html,<script>window.pwned=14</script>">data link</a>',
  '<math href="javascript:window.pwned=15"><mi>math link</mi></math>',
  '<details open ontoggle="window.pwned=16"><summary>details</summary></details>',
  '<input autofocus onfocus="window.pwned=17">',
  '<meta http-equiv="refresh" content="0;url=javascript:window.pwned=18">',
  '<base href="javascript:window.pwned=19//">',
  '<link rel="stylesheet" href="data:text/css,body{display:none}">',
  '<style>body{display:none}</style>',
  'Note <style>.topbar{display:none}</style>',
  '<form action="javascript:window.pwned=20"><input name="q" value="enter"><button>OK</button></form>',
  '<noscript><p title="</noscript><img src=x onerror=window.pwned=21>">',
  '<math><mtext><table><mglyph><style><img src=x onerror=window.pwned=22>',
  '$\\href{javascript:window.pwned=23}{katex link}$',
  '```mermaid\ngraph TD\n  A["<img src=x onerror=window.pwned=24>"] --> B\n  click A call pwn()\n  click B href "javascript:window.pwned=25"\n```',
  '<div style="position:fixed;inset:0;background:red">overlay</div>',
];

describe('a hostile document in the preview', () => {
  it('runs nothing, opens nothing, keeps the address and the top bar usable', async () => {
    await withPage(async ({ page, dialogs }) => {
      await page.evaluate(() => {
        (window as unknown as { pwn: () => void }).pwn = () => ((window as unknown as { pwned: number }).pwned = 99);
      });
      const address = page.url();
      await show(page, HOSTILE.join('\n\n'));
      await page.locator('.markdown-body .mermaid svg').waitFor();

      const article = page.locator('.markdown-body');
      const forbidden = await article.evaluate((root) => ({
        // Mermaid's own drawings carry their style sheet and label boxes; the document's content may not.
        elements: Array.from(root.querySelectorAll('script,iframe,object,embed,style,form,link,meta,base,foreignObject'))
          .filter((e) => !e.closest('.mermaid > svg[id^="quillbay-diagram-"]') || e.tagName === 'script')
          .map((e) => e.tagName),
        handlers: Array.from(root.querySelectorAll('*')).flatMap((e) => Array.from(e.attributes).filter((a) => a.name.startsWith('on')).map((a) => `${e.tagName} ${a.name}`)),
        addresses: Array.from(root.querySelectorAll('*')).flatMap((e) =>
          Array.from(e.attributes)
            .filter((a) => /^\s*(javascript|vbscript|data):/i.test(a.value) && !(e.tagName === 'IMG' && a.name === 'src' && /^data:image\//.test(a.value)))
            .map((a) => `${e.tagName} ${a.name}=${a.value}`),
        ),
        katexLinks: root.querySelectorAll('.quillbay-katex a').length,
      }));
      expect(forbidden).toEqual({ elements: [], handlers: [], addresses: [], katexLinks: 0 });

      // Click everything that could act, and submit with Enter where an input survived.
      for (const selector of ['a', 'button', 'summary', '.mermaid svg .node', 'input']) {
        for (const element of await article.locator(selector).all()) await element.click({ force: true, timeout: 2000 }).catch(() => undefined);
      }
      await article.locator('input').first().press('Enter').catch(() => undefined);
      // The fixed overlay stays inside the preview: the top bar is what lies under the pointer.
      expect(await page.locator('.topbar').evaluate((bar) => {
        const box = bar.getBoundingClientRect();
        return document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2) === bar;
      })).toBe(true);
      await page.locator('.topbar').click();

      expect(await page.evaluate(() => (window as unknown as { pwned?: number }).pwned)).toBeUndefined();
      expect(dialogs).toEqual([]);
      expect(page.url()).toBe(address);
      expect(await page.evaluate(() => window.markdownHarness.topBarClicks)).toBe(1);
      expect(await page.locator('.topbar').isVisible()).toBe(true);
      await screenshot(page, 'markdown-hostile');
    });
  });
});

describe('the look of rendered Markdown', () => {
  it('lays out each block wrapper as a box as high as its block, margins included, one after the other', async () => {
    await withPage(async ({ page }) => {
      await show(page, '# Title\n\nPara one\n\n- item');
      const boxes = await page.locator('.markdown-body [data-quillbay-block]').evaluateAll((wrappers) =>
        wrappers.map((w) => ({ display: getComputedStyle(w).display, top: w.getBoundingClientRect().top, bottom: w.getBoundingClientRect().bottom })),
      );
      expect(boxes.map((box) => box.display)).toEqual(['block', 'block', 'block']);
      // No room between wrappers: the sum of their heights is where each one begins.
      expect(boxes[1]!.top).toBeCloseTo(boxes[0]!.bottom, 3);
      expect(boxes[2]!.top).toBeCloseTo(boxes[1]!.bottom, 3);
      const paragraphMargin = await styleOf(page, '.markdown-body p', 'margin-bottom');
      const paragraph = await page.locator('.markdown-body p').evaluate((p) => p.getBoundingClientRect().height);
      // Half a pixel of padding above and below holds the margins in.
      expect(boxes[1]!.bottom - boxes[1]!.top).toBeCloseTo(paragraph + parseFloat(paragraphMargin) + 1, 3);
      // The first heading loses its top margin and the last list its bottom margin, as they would
      // as the page's own first and last children.
      expect(await styleOf(page, '.markdown-body h1', 'margin-top')).toBe('0px');
      expect(await styleOf(page, '.markdown-body ul', 'margin-bottom')).toBe('0px');
    });
  });

  it.each([
    [1200, 860],
    [900, 900 - 48],
  ])('in a %i px pane the text column is %i px wide', async (width, column) => {
    await withPage(async ({ page }) => {
      await show(page, 'A paragraph wide enough to fill its column. '.repeat(20));
      const inner = await page.locator('.markdown-body p').evaluate((p) => p.getBoundingClientRect().width);
      expect(Math.round(inner)).toBe(column);
    }, width);
  });

  it('shows a failed image as a dashed box, aligned cells aligned, and KaTeX drawings whole', async () => {
    await withPage(async ({ page }) => {
      await show(page, '![gone](missing.png)\n\n| l | c | r |\n| :- | :-: | -: |\n| a | b | c |\n\n$\\sqrt{x} + \\overrightarrow{AB}$');
      await page.locator('.markdown-body img.quillbay-image-error').waitFor();
      expect(await styleOf(page, '.markdown-body img', 'border-top-style')).toBe('dashed');
      const alignments = await page.locator('.markdown-body td').evaluateAll((cells) => cells.map((c) => getComputedStyle(c).textAlign));
      expect(alignments).toEqual(['left', 'center', 'right']);
      const svgHeights = await page.locator('.markdown-body .katex svg').evaluateAll((svgs) => svgs.map((s) => s.getBoundingClientRect().height));
      expect(svgHeights.length).toBeGreaterThanOrEqual(2);
      for (const height of svgHeights) expect(height).toBeGreaterThan(0);
    });
  });

  it('follows the dark colours', async () => {
    await withPage(async ({ page }) => {
      await page.evaluate(() => window.markdownHarness.setDark(true));
      await show(page, '# Dark\n\n> quoted\n\n`code`');
      expect(luminance(await styleOf(page, '.markdown-body', 'color'))).toBeGreaterThan(0.7);
      expect(luminance(await styleOf(page, '.markdown-body code', 'background-color'))).toBeLessThan(0.05);
      await screenshot(page, 'markdown-dark');
    });
  });
});

describe('blocks and the outline', () => {
  const OUTLINE_DOCUMENTS = [
    '# Notes\n> # Notes\n# Notes',
    '- ## Intro\n\n<h2>Intro</h2>\n\n# Intro\n\n## Intro',
    '# ???\n\n## !!!\n\n# Title\n\n# Title',
    '# Energy $E=mc^2$\n\n## Energy $E=mc^2$',
    '# See [ref][a] and [b]\n\nText\n\n[a]: /x\n[b]: /y',
    '<div><h3>Raw</h3></div>\n\n# Raw\n\nSetext\n===\n\n> ## Raw',
  ];

  it.each(OUTLINE_DOCUMENTS)('gives the ids the page sets: %j', async (text) => {
    await withPage(async ({ page }) => {
      await show(page, text);
      const pageIds = await page.locator('.markdown-body').evaluate((root) =>
        Array.from(root.querySelectorAll('h1,h2,h3,h4,h5,h6'), (heading) => heading.id),
      );
      const outline = await page.evaluate((markdown) => window.markdownHarness.extractOutline(markdown), text);
      // Each item's heading is the first element of the block that starts on the item's line.
      const idsOnItemLines = await page.locator('.markdown-body').evaluate(
        (root, lines) => lines.map((line) => root.querySelector(`[data-source-line="${line}"] > :first-child`)?.id),
        outline.map((item) => item.line),
      );
      expect(outline.length).toBeGreaterThan(0);
      expect(outline.map((item) => item.id)).toEqual(idsOnItemLines);
      // The ids of the whole document rendered at once (the export page's view) are the same.
      const wholeIds = await page.evaluate(async (markdown) => {
        const root = document.createElement('div');
        root.innerHTML = await window.markdownHarness.renderMarkdown(markdown, null);
        window.markdownHarness.assignHeadingIds(root);
        return Array.from(root.querySelectorAll('h1,h2,h3,h4,h5,h6'), (heading) => heading.id);
      }, text);
      expect(wholeIds).toEqual(pageIds);
    });
  });

  it('names the items as the page numbers them, with a formula shown once as its source', async () => {
    await withPage(async ({ page }) => {
      const outline = (text: string) => page.evaluate((markdown) => window.markdownHarness.extractOutline(markdown), text);
      expect(await outline('# Notes\n> # Notes\n# Notes')).toEqual([
        { id: 'notes', text: 'Notes', level: 1, line: 0 },
        { id: 'notes-2', text: 'Notes', level: 1, line: 2 },
      ]);
      expect((await outline('# ???'))[0]).toMatchObject({ id: 'section-0', text: '???' });
      expect((await outline('# Energy $E=mc^2$'))[0]!.text).toBe('Energy E=mc^2');
      expect((await outline('# See [a]\n\n[a]: /x'))[0]!.text).toBe('See [a]');
    });
  });

  it('renders a reference link of the first block from a definition at the end', async () => {
    await withPage(async ({ page }) => {
      await show(page, 'See [the site][s].\n\nMore text.\n\n[s]: <https://example.com/a b> "Title"');
      const link = page.locator('.markdown-body a');
      expect(await link.getAttribute('href')).toBe('https://example.com/a%20b');
      expect(await link.getAttribute('title')).toBe('Title');
      expect(await page.locator('.markdown-body').innerText()).not.toContain('[s]');
    });
  });

  it('captures the html the page shows: heading ids across blocks and drawn diagrams', async () => {
    await withPage(async ({ page }) => {
      const blocks = await page.evaluate(async () => {
        const { renderBlocks, assignHeadingIds, drawDiagrams, captureBlockHtml } = window.markdownHarness;
        const result = await renderBlocks('# A\n\n# A\n\n```mermaid\ngraph TD\n  X --> Y\n```\n', null);
        const root = document.createElement('div');
        document.body.append(root);
        root.innerHTML = `<p>foreign</p>${result.html}`;
        assignHeadingIds(root);
        await drawDiagrams(root);
        captureBlockHtml(root, result.blocks);
        root.remove();
        return result.blocks.map((block) => block.html);
      });
      expect(blocks[0]).toBe('<h1 id="a">A</h1>\n');
      expect(blocks[1]).toBe('<h1 id="a-1">A</h1>\n');
      expect(blocks[2]).toContain('<svg');
    });
  });
});
