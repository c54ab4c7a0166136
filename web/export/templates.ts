// The page texts an export writes around the export article's HTML: a standalone page (HTML export and
// printing) and a page that word processors open as a Word document. Both carry one fixed light
// stylesheet, so an exported file looks the same whatever theme the program shows.

const EXPORT_RULES: readonly (readonly [selector: string, declarations: string])[] = [
  ['*', 'box-sizing:border-box'],
  ['body', 'margin:0;background:#fff;color:#24272b;font:15px/1.82 Inter,"Segoe UI","Microsoft YaHei",sans-serif'],
  [
    '.markdown-body',
    '--surface:#f7f8f9;--surface-strong:#eff1f3;--line:#dfe2e6;--accent:#df674b;--accent-soft:#fff0eb;--muted:#737981;' +
      '--code:#f3f4f6;max-width:860px;margin:auto;padding:42px 56px 110px;overflow-wrap:anywhere',
  ],
  ['.markdown-body>:first-child', 'margin-top:0'],
  ['.markdown-body>:last-child', 'margin-bottom:0'],
  [
    '.markdown-body h1,.markdown-body h2,.markdown-body h3,.markdown-body h4,.markdown-body h5,.markdown-body h6',
    'margin:1.8em 0 .7em;color:#24272b;font-weight:720;line-height:1.3',
  ],
  ['.markdown-body h1', 'padding-bottom:.42em;border-bottom:2px solid var(--line);font-size:2.05em'],
  ['.markdown-body h2', 'padding-bottom:.32em;border-bottom:1px solid var(--line);font-size:1.55em'],
  ['.markdown-body h3', 'font-size:1.25em'],
  ['.markdown-body h4', 'font-size:1.08em'],
  ['.markdown-body h5,.markdown-body h6', 'color:var(--muted);font-size:1em'],
  ['.markdown-body p', 'margin:.9em 0'],
  ['.markdown-body strong', 'font-weight:720'],
  ['.markdown-body a', 'color:var(--accent);text-underline-offset:3px'],
  ['.markdown-body ul,.markdown-body ol', 'margin:.85em 0;padding-left:1.65em'],
  ['.markdown-body li', 'margin:.32em 0;padding-left:.15em'],
  ['.markdown-body li::marker', 'color:var(--accent);font-weight:650'],
  [
    '.markdown-body blockquote',
    'margin:1.25em 0;padding:.65em 1.1em;border-left:4px solid var(--accent);background:var(--accent-soft);color:var(--muted)',
  ],
  ['.markdown-body blockquote>:first-child', 'margin-top:0'],
  ['.markdown-body blockquote>:last-child', 'margin-bottom:0'],
  [
    '.markdown-body code',
    'padding:.18em .4em;border:1px solid #dfe2e6;border-radius:4px;background:var(--code);color:#a34f3d;' +
      'font:0.88em/1.6 "Cascadia Code",Consolas,monospace',
  ],
  [
    '.markdown-body pre',
    'overflow:auto;margin:1.25em 0;padding:18px 20px;border:1px solid var(--line);border-radius:6px;background:var(--code);line-height:1.65',
  ],
  ['.markdown-body pre code', 'padding:0;border:0;background:transparent;color:#24272b;font-size:13px'],
  ['.markdown-body hr', 'height:1px;margin:2.2em 0;border:0;background:var(--line)'],
  [
    '.markdown-body table',
    'display:block;max-width:100%;margin:1.25em 0;overflow:auto;border-collapse:collapse;border-spacing:0',
  ],
  [
    '.markdown-body th,.markdown-body td',
    'min-width:90px;padding:10px 14px;border:1px solid var(--line);text-align:left;vertical-align:top',
  ],
  ['.markdown-body th', 'background:var(--surface-strong);font-weight:680'],
  ['.markdown-body tr:nth-child(even) td', 'background:var(--surface)'],
  ['.markdown-body img,.markdown-body svg', 'display:block;max-width:100%;height:auto;margin:1.5em auto;border-radius:6px'],
  ['.markdown-body input[type=checkbox]', 'margin:0 .5em 0 0;accent-color:#2d8a68'],
];

/** The light copy of rendered Markdown's look that both export pages embed. */
export const exportStylesheet = EXPORT_RULES.map(([selector, declarations]) => `${selector}{${declarations}}`).join('');

// What only the standalone page adds: math shows through its MathML layer (no math stylesheet or fonts
// travel with the page), and printing lays the text out on A4 pages without splitting what reads as one.
const PRINT_RULES =
  ' .katex-html{display:none} @page{size:A4;margin:16mm} @media print{.markdown-body{max-width:none;padding:0}' +
  'h1,h2,h3,h4{break-after:avoid}tr,pre,blockquote,img,svg{break-inside:avoid}pre{white-space:pre-wrap}' +
  'thead{display:table-header-group}table{display:table}a{color:inherit}}';

function escapeTitle(title: string): string {
  return title.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/**
 * The standalone page around `bodyHtml`. `title` is the file name of the tab being exported, taken
 * when the export started: reading the active tab here would name the page after whatever tab the
 * user switched to while the export ran.
 */
export function standaloneHtml(bodyHtml: string, title: string): string {
  return (
    '<!doctype html><html lang="zh-CN"><head><meta charset="utf-8">' +
    `<title>${escapeTitle(title)}</title><style>${exportStylesheet}${PRINT_RULES}</style></head>` +
    `<body><main class="markdown-body">${bodyHtml}</main></body></html>`
  );
}

/** The page around `bodyHtml` that word processors open as a Word document: no doctype, language or title. */
export function wordHtml(bodyHtml: string): string {
  return (
    '<html xmlns:w="urn:schemas-microsoft-com:office:word"><head><meta charset="utf-8">' +
    `<style>${exportStylesheet}</style></head><body><main class="markdown-body">${bodyHtml}</main></body></html>`
  );
}
