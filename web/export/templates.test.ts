import { describe, expect, it } from 'vitest';
import { exportStylesheet, standaloneHtml, wordHtml } from './templates';

// The stylesheet as written out once by hand, rule by rule, so that a slip in either copy shows.
const STYLESHEET = [
  '*{box-sizing:border-box}',
  'body{margin:0;background:#fff;color:#24272b;font:15px/1.82 Inter,"Segoe UI","Microsoft YaHei",sans-serif}',
  '.markdown-body{--surface:#f7f8f9;--surface-strong:#eff1f3;--line:#dfe2e6;--accent:#df674b;--accent-soft:#fff0eb;--muted:#737981;--code:#f3f4f6;max-width:860px;margin:auto;padding:42px 56px 110px;overflow-wrap:anywhere}',
  '.markdown-body>:first-child{margin-top:0}',
  '.markdown-body>:last-child{margin-bottom:0}',
  '.markdown-body h1,.markdown-body h2,.markdown-body h3,.markdown-body h4,.markdown-body h5,.markdown-body h6{margin:1.8em 0 .7em;color:#24272b;font-weight:720;line-height:1.3}',
  '.markdown-body h1{padding-bottom:.42em;border-bottom:2px solid var(--line);font-size:2.05em}',
  '.markdown-body h2{padding-bottom:.32em;border-bottom:1px solid var(--line);font-size:1.55em}',
  '.markdown-body h3{font-size:1.25em}',
  '.markdown-body h4{font-size:1.08em}',
  '.markdown-body h5,.markdown-body h6{color:var(--muted);font-size:1em}',
  '.markdown-body p{margin:.9em 0}',
  '.markdown-body strong{font-weight:720}',
  '.markdown-body a{color:var(--accent);text-underline-offset:3px}',
  '.markdown-body ul,.markdown-body ol{margin:.85em 0;padding-left:1.65em}',
  '.markdown-body li{margin:.32em 0;padding-left:.15em}',
  '.markdown-body li::marker{color:var(--accent);font-weight:650}',
  '.markdown-body blockquote{margin:1.25em 0;padding:.65em 1.1em;border-left:4px solid var(--accent);background:var(--accent-soft);color:var(--muted)}',
  '.markdown-body blockquote>:first-child{margin-top:0}',
  '.markdown-body blockquote>:last-child{margin-bottom:0}',
  '.markdown-body code{padding:.18em .4em;border:1px solid #dfe2e6;border-radius:4px;background:var(--code);color:#a34f3d;font:0.88em/1.6 "Cascadia Code",Consolas,monospace}',
  '.markdown-body pre{overflow:auto;margin:1.25em 0;padding:18px 20px;border:1px solid var(--line);border-radius:6px;background:var(--code);line-height:1.65}',
  '.markdown-body pre code{padding:0;border:0;background:transparent;color:#24272b;font-size:13px}',
  '.markdown-body hr{height:1px;margin:2.2em 0;border:0;background:var(--line)}',
  '.markdown-body table{display:block;max-width:100%;margin:1.25em 0;overflow:auto;border-collapse:collapse;border-spacing:0}',
  '.markdown-body th,.markdown-body td{min-width:90px;padding:10px 14px;border:1px solid var(--line);text-align:left;vertical-align:top}',
  '.markdown-body th{background:var(--surface-strong);font-weight:680}',
  '.markdown-body tr:nth-child(even) td{background:var(--surface)}',
  '.markdown-body img,.markdown-body svg{display:block;max-width:100%;height:auto;margin:1.5em auto;border-radius:6px}',
  '.markdown-body input[type=checkbox]{margin:0 .5em 0 0;accent-color:#2d8a68}',
];

const PRINT_RULES =
  ' .katex-html{display:none} @page{size:A4;margin:16mm} @media print{.markdown-body{max-width:none;padding:0}h1,h2,h3,h4{break-after:avoid}tr,pre,blockquote,img,svg{break-inside:avoid}pre{white-space:pre-wrap}thead{display:table-header-group}table{display:table}a{color:inherit}}';

const BODY = '<h1 id="t">T</h1>\n<p>a <code>b</code></p>\n';

describe('export stylesheet', () => {
  it('is the thirty light rules in order, one text with nothing between them', () => {
    expect(STYLESHEET).toHaveLength(30);
    expect(exportStylesheet).toBe(STYLESHEET.join(''));
  });

  it('parses into thirty rules, none dropped by the CSS parser', () => {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(exportStylesheet);
    expect(sheet.cssRules).toHaveLength(30);
  });
});

describe('standalone page', () => {
  it('is the doctype, the Chinese-language page with its title and both rule sets, and the body unchanged', () => {
    expect(standaloneHtml(BODY, 'report.md')).toBe(
      '<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><title>report.md</title>' +
        `<style>${STYLESHEET.join('')}${PRINT_RULES}</style></head>` +
        `<body><main class="markdown-body">${BODY}</main></body></html>`,
    );
  });

  it.each([
    ['a&b.md', 'a&amp;b.md'],
    ['<x>"y".md', '&lt;x&gt;&quot;y&quot;.md'],
    ["it's.md", "it's.md"],
    ['未命名文档.md', '未命名文档.md'],
    ['&amp;.md', '&amp;amp;.md'],
  ])('gives the title %s as %s', (title, written) => {
    expect(standaloneHtml('', title)).toContain(`<title>${written}</title>`);
  });
});

describe('Word page', () => {
  it('has the Word namespace on its root, only the shared stylesheet and no doctype, language or title', () => {
    expect(wordHtml(BODY)).toBe(
      '<html xmlns:w="urn:schemas-microsoft-com:office:word"><head><meta charset="utf-8">' +
        `<style>${STYLESHEET.join('')}</style></head><body><main class="markdown-body">${BODY}</main></body></html>`,
    );
  });
});
