// The find and table helpers against a real engine: its row collections, ranges, selection and scrolling.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from './browser';
import type { RangeDescription, TableAction, TableOutcome } from './find-table-page/main';
import { serveFindTablePage } from './find-table-page/serve';
import type { StaticServer } from './staticServer';

let browser: Browser;
let server: StaticServer;
let page: Page;
const errors: string[] = [];

beforeAll(async () => {
  server = await serveFindTablePage();
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForFunction(() => window.findTableHarness !== undefined);
});

afterAll(async () => {
  expect(errors).toEqual([]);
  await browser?.close();
  await server?.close();
});

const ranges = (html: string, query: string, caseSensitive = false, rootAttributes: Record<string, string> = {}) =>
  page.evaluate(
    ([h, q, c, a]) => window.findTableHarness.describeRanges(h, q, c, a),
    [html, query, caseSensitive, rootAttributes] as const,
  );

const range = (start: [string, number], end: [string, number], text: string): RangeDescription => ({ start, end, text });

describe('findRangesInDom', () => {
  it.each<[string, string, string, boolean, RangeDescription[]]>([
    ['an empty query', '<p>text</p>', '', false, []],
    ['a match across bold text', '<p>fo<strong>o</strong></p>', 'foo', false, [range(['fo', 0], ['o', 1], 'foo')]],
    ['never from one paragraph into the next', '<p>the end</p><p>start here</p>', 'endstart', false, []],
    ['never from loose text into a paragraph', 'loose<p>text</p>', 'loosetext', false, []],
    [
      'a match across a link inside a list item',
      '<ul><li>see <a href="#x">the li</a>nk here</li><li>link</li></ul>',
      'the link',
      false,
      [range(['the li', 0], ['nk here', 2], 'the link')],
    ],
    [
      'matches inside a code block, the LF of the code included',
      '<pre><code>const a = 1;\nconst b = 2;</code></pre>',
      '1;\nconst',
      true,
      [range(['const a = 1;\nconst b = 2;', 10], ['const a = 1;\nconst b = 2;', 18], '1;\nconst')],
    ],
    [
      'never inside a formula or a diagram',
      '<p>x <span class="quillbay-katex quillbay-katex-inline"><span><span>secret</span></span></span> y</p>' +
        '<div class="quillbay-katex quillbay-katex-display">secret</div><div class="mermaid"><svg><text>secret</text></svg></div>' +
        '<p>secret</p>',
      'secret',
      false,
      [range(['secret', 0], ['secret', 6], 'secret')],
    ],
    [
      'never inside a non-editable island',
      '<p>a <span contenteditable="false"><b>word</b></span></p><p>word</p>',
      'word',
      false,
      [range(['word', 0], ['word', 4], 'word')],
    ],
    [
      'offsets of the DOM after an emoji',
      '<p>😀 ab</p>',
      'ab',
      false,
      [range(['😀 ab', 3], ['😀 ab', 5], 'ab')],
    ],
    ['Chinese without case', '<h2>标题</h2><p>中文<em>标题</em></p>', '标题', false, [
      range(['标题', 0], ['标题', 2], '标题'),
      range(['标题', 0], ['标题', 2], '标题'),
    ]],
    ['case-sensitive', '<p>Word word</p>', 'Word', true, [range(['Word word', 0], ['Word word', 4], 'Word')]],
  ])('%s', async (_name, html, query, caseSensitive, expected) => {
    expect(await ranges(html, query, caseSensitive)).toEqual(expected);
  });

  it('never finds the source of a rendered formula or diagram', async () => {
    const found = await page.evaluate(async () => {
      const { root, find, render } = window.findTableHarness;
      await render('Inline $secret$ and secret.\n\n$$\nsecret\n$$\n\n```mermaid\ngraph TD\n  secret --> B\n```\n');
      return {
        rendered: root.querySelectorAll('.quillbay-katex').length + root.querySelectorAll('.mermaid').length,
        ranges: find.findRangesInDom(root, 'secret').map((range) => range.startContainer.parentElement!.localName),
      };
    });
    expect(found).toEqual({ rendered: 3, ranges: ['p'] });
  });

  it('searches a root that is not editable like an editable one', async () => {
    expect(await ranges('<p>word</p>', 'word', false, { contenteditable: 'false' })).toEqual([
      range(['word', 0], ['word', 4], 'word'),
    ]);
  });

  it('gives the ranges in page order, each selecting its own text', async () => {
    const found = await page.evaluate(() => {
      const { root, find } = window.findTableHarness;
      root.innerHTML =
        '<h1>Word</h1><p>word <em>wo</em>rd</p><table><thead><tr><th>x</th></tr></thead><tbody><tr><td>WORD</td></tr></tbody></table><ol><li>word</li></ol>';
      const result = find.findRangesInDom(root, 'word');
      const ordered = result.every(
        (each, index) => index === 0 || result[index - 1]!.compareBoundaryPoints(Range.END_TO_START, each) <= 0,
      );
      return { texts: result.map(String), parents: result.map((each) => each.commonAncestorContainer.parentElement!.localName), ordered };
    });
    expect(found).toEqual({
      texts: ['Word', 'word', 'word', 'WORD', 'word'],
      parents: ['h1', 'p', 'article', 'td', 'li'],
      ordered: true,
    });
  });
});

const run = (html: string, action: TableAction) =>
  page.evaluate(([h, a]) => window.findTableHarness.runTableAction(h, a), [html, action] as const);

// Tables written as compact markup: the cell the action starts from carries `data-here`, the cell the
// action gives back `data-result`.
const table = (...sections: string[]) => `<table>${sections.join('')}</table>`;
const thead = (...rows: string[]) => `<thead>${rows.join('')}</thead>`;
const tbody = (...rows: string[]) => `<tbody>${rows.join('')}</tbody>`;
const tfoot = (...rows: string[]) => `<tfoot>${rows.join('')}</tfoot>`;
const tr = (...cells: string[]) => `<tr>${cells.join('')}</tr>`;
const th = (text: string, attributes = '') => `<th${attributes}>${text}</th>`;
const td = (text: string, attributes = '') => `<td${attributes}>${text}</td>`;
const HERE = ' data-here=""';
const RESULT = ' data-result=""';
const BR = '<br>';

/** The two-by-two table with the action's cell at `at` (row, column), or without a mark. */
function twoByTwo(at?: [number, number], result?: [number, number]): string {
  const mark = (row: number, column: number) =>
    (at?.[0] === row && at[1] === column ? HERE : '') + (result?.[0] === row && result[1] === column ? RESULT : '');
  return table(thead(tr(th('h1', mark(0, 0)), th('h2', mark(0, 1)))), tbody(tr(td('a', mark(1, 0)), td('b', mark(1, 1)))));
}
const UNCHANGED = twoByTwo();

type TableCase = [string, string, TableAction, string, TableOutcome['result']];

describe('table helpers', () => {
  it.each<TableCase>([
    // Tab and Shift+Tab
    ['Tab moves to the next cell, across rows', twoByTwo([0, 1]), ['adjacent', false], twoByTwo(undefined, [1, 0]), 'cell'],
    [
      'Tab in the last cell adds a row and goes to its first cell',
      twoByTwo([1, 1]),
      ['adjacent', false],
      table(thead(tr(th('h1'), th('h2'))), tbody(tr(td('a'), td('b')), tr(td(BR, RESULT), td(BR)))),
      'cell',
    ],
    ['Shift+Tab in the first cell stays there', twoByTwo([0, 0]), ['adjacent', true], twoByTwo(undefined, [0, 0]), 'cell'],
    ['Shift+Tab goes back across rows', twoByTwo([1, 0]), ['adjacent', true], twoByTwo(undefined, [0, 1]), 'cell'],

    // grid paste
    [
      'a grid pasted into the second body cell widens and lengthens the table',
      twoByTwo([1, 1]),
      ['paste', 'p\tq\nr\ts'],
      table(thead(tr(th('h1'), th('h2'), th(BR))), tbody(tr(td('a'), td('p'), td('q')), tr(td(BR), td('r'), td('s')))),
      true,
    ],
    ['text without a TAB is left to the ordinary paste', twoByTwo([1, 1]), ['paste', 'p q\nr s'], UNCHANGED, false],
    [
      'a paste into a header cell writes its first line into the header row',
      twoByTwo([0, 0]),
      ['paste', 'x\ty\nz\tw'],
      table(thead(tr(th('x'), th('y'))), tbody(tr(td('z'), td('w')))),
      true,
    ],
    ...(
      [
        ['CR LF', 'x\ty\r\nz\tw\r\n'],
        ['lone CR', 'x\ty\rz\tw'],
        ['a final LF', 'x\ty\nz\tw\n'],
      ] as const
    ).map(([name, text]): TableCase => [
      `${name} in the pasted text`,
      twoByTwo([1, 0]),
      ['paste', text],
      table(thead(tr(th('h1'), th('h2'))), tbody(tr(td('x'), td('y')), tr(td('z'), td('w')))),
      true,
    ]),
    [
      'a pasted value is text, never markup',
      twoByTwo([1, 0]),
      ['paste', '<b>x</b>\t<img src=x onerror=alert(1)>'],
      table(thead(tr(th('h1'), th('h2'))), tbody(tr(td('&lt;b&gt;x&lt;/b&gt;'), td('&lt;img src=x onerror=alert(1)&gt;')))),
      true,
    ],

    // rows and columns
    ['"row-before" on the header row inserts nothing', twoByTwo([0, 1]), ['insert', 'row-before'], UNCHANGED, null],
    [
      '"row-after" on the header row opens the body',
      twoByTwo([0, 1]),
      ['insert', 'row-after'],
      table(thead(tr(th('h1'), th('h2'))), tbody(tr(td(BR), td(BR, RESULT)), tr(td('a'), td('b')))),
      'cell',
    ],
    [
      '"row-after" on the header row of a table without a body creates one',
      table(thead(tr(th('h1'), th('h2', HERE)))),
      ['insert', 'row-after'],
      table(thead(tr(th('h1'), th('h2'))), tbody(tr(td(BR), td(BR, RESULT)))),
      'cell',
    ],
    [
      '"row-before" on a body row',
      twoByTwo([1, 0]),
      ['insert', 'row-before'],
      table(thead(tr(th('h1'), th('h2'))), tbody(tr(td(BR, RESULT), td(BR)), tr(td('a'), td('b')))),
      'cell',
    ],
    [
      'a new row copies the inline text alignment of the cells above',
      table(tbody(tr(td('a', ' style="text-align: right;"'), td('b', HERE), td('c', ' style="text-align: center;"')))),
      ['insert', 'row-after'],
      table(
        tbody(
          tr(td('a', ' style="text-align: right;"'), td('b'), td('c', ' style="text-align: center;"')),
          tr(td(BR, ' style="text-align: right;"'), td(BR, RESULT), td(BR, ' style="text-align: center;"')),
        ),
      ),
      'cell',
    ],
    [
      '"column-before" puts a header cell in the first row',
      twoByTwo([1, 1]),
      ['insert', 'column-before'],
      table(thead(tr(th('h1'), th(BR), th('h2'))), tbody(tr(td('a'), td(BR, RESULT), td('b')))),
      'cell',
    ],
    [
      '"column-after" at the end of the rows, a short row taking its cell at its end',
      table(tbody(tr(td('a'), td('b', HERE)), tr(td('c')))),
      ['insert', 'column-after'],
      table(tbody(tr(td('a'), td('b'), th(BR, RESULT)), tr(td('c'), td(BR)))),
      'cell',
    ],
    [
      'deleting a header row',
      twoByTwo([0, 0]),
      ['deleteRow'],
      table(thead(), tbody(tr(td('a'), td('b')))),
      true,
    ],
    ['a table of one row refuses to lose it', table(tbody(tr(td('a'), td('b', HERE)))), ['deleteRow'], table(tbody(tr(td('a'), td('b')))), false],
    [
      'deleting a column leaves a row without that cell alone',
      table(tbody(tr(td('a'), td('b', HERE)), tr(td('c')))),
      ['deleteColumn'],
      table(tbody(tr(td('a')), tr(td('c')))),
      true,
    ],
    [
      'a first row of one cell refuses to lose its column',
      table(tbody(tr(td('a')), tr(td('b'), td('c', HERE)))),
      ['deleteColumn'],
      table(tbody(tr(td('a')), tr(td('b'), td('c')))),
      false,
    ],

    // the row order: header, body, footer, whatever the order of the markup
    [
      'Tab follows the row order when the footer is written before the body',
      table(thead(tr(th('h'))), tfoot(tr(td('f'))), tbody(tr(td('b', HERE)))),
      ['adjacent', false],
      table(thead(tr(th('h'))), tfoot(tr(td('f', RESULT))), tbody(tr(td('b')))),
      'cell',
    ],
    [
      'a paste follows the row order when the footer is written before the body',
      table(thead(tr(th('h', HERE))), tfoot(tr(td('f'))), tbody(tr(td('b')))),
      ['paste', '1\t2\n3\t4\n5\t6'],
      table(thead(tr(th('1'), th('2'))), tfoot(tr(td('5'), td('6'))), tbody(tr(td('3'), td('4')))),
      true,
    ],

    // tables that are not simple take neither Tab nor paste
    ...(
      [
        ['colspan', table(tbody(tr(td('a', HERE + ' colspan="2"')), tr(td('b'), td('c'))))],
        ['rowspan', table(tbody(tr(td('a', HERE + ' rowspan="2"'), td('b')), tr(td('c'))))],
        ['a nested table', table(tbody(tr(td('a', HERE), td(table(tbody(tr(td('n')))))))) ],
      ] as const
    ).flatMap(([name, html]): TableCase[] => [
      [`a table with ${name} refuses Tab`, html, ['adjacent', false], html.replace(HERE, ''), null],
      [`a table with ${name} refuses a paste`, html, ['paste', 'x\ty'], html.replace(HERE, ''), false],
    ]),

    // raw-HTML tables with rows that lack cells
    [
      'a paste into a table whose first row has no cell is refused',
      table(tbody(tr(), tr(td('a', HERE)))),
      ['paste', 'x\ty'],
      table(tbody(tr(), tr(td('a')))),
      false,
    ],
    [
      'a paste into a table whose last row has no cell is refused',
      table(tbody(tr(td('a', HERE)), tr())),
      ['paste', 'x\ty\nz\tw\nq\tr'],
      table(tbody(tr(td('a')), tr())),
      false,
    ],
    [
      'a value whose cell a shorter row lacks is skipped',
      table(thead(tr(th('h1', HERE), th('h2'))), tbody(tr(td('a')))),
      ['paste', 'x\ty\nz\tw'],
      table(thead(tr(th('x'), th('y'))), tbody(tr(td('z')))),
      true,
    ],

    // no table around the element
    ['no Tab outside a table', `<p${HERE}>x</p>`, ['adjacent', false], '<p>x</p>', null],
    ['no paste outside a table', `<p${HERE}>x</p>`, ['paste', 'a\tb'], '<p>x</p>', false],
    ['no row inserted outside a table', `<p${HERE}>x</p>`, ['insert', 'row-after'], '<p>x</p>', null],
    ['no row deleted outside a table', `<p${HERE}>x</p>`, ['deleteRow'], '<p>x</p>', false],
    ['no column deleted outside a table', `<p${HERE}>x</p>`, ['deleteColumn'], '<p>x</p>', false],
  ])('%s', async (_name, html, action, expectedHtml, expectedResult) => {
    const outcome = await run(html, action);
    expect(outcome).toEqual({
      html: expectedHtml,
      result: expectedResult,
      // every cell given back, a new one with its line break too, takes a caret at its start
      caret: expectedResult === 'cell' ? true : null,
    });
  });

  it('places the caret at the start of a cell and scrolls it into view', async () => {
    const outcome = await page.evaluate(() => {
      const { root, tableEditing } = window.findTableHarness;
      root.setAttribute('style', 'display:block;height:200px;overflow:auto');
      root.innerHTML = `<table><tbody>${Array.from({ length: 60 }, (_, i) => `<tr><td>row ${i}</td></tr>`).join('')}</tbody></table>`;
      const cell = root.querySelectorAll('td')[50]!;
      tableEditing.placeCaretInCell(cell);
      const selection = document.getSelection()!;
      const view = root.getBoundingClientRect();
      const box = cell.getBoundingClientRect();
      const seen = {
        anchor: selection.anchorNode === cell && selection.anchorOffset === 0 && selection.isCollapsed,
        scrolled: root.scrollTop > 0,
        visible: box.top >= view.top && box.bottom <= view.bottom,
      };
      root.removeAttribute('style');
      return seen;
    });
    expect(outcome).toEqual({ anchor: true, scrolled: true, visible: true });
  });
});
