// HTML back to Markdown in this program's dialect: highlight marks, math and diagrams from their
// source attributes, images with the reference the renderer kept, task boxes, compact lists and
// pipe tables. Used for every touched block of the live preview and for imported documents.
import TurndownService from 'turndown';
import { escapeMarkdownText } from './escapeText';
import { fileHtml } from './fileHtml';
import { decodeSourceAttribute } from './sourceAttribute';
import { isSimpleTable } from './simpleTable';

type CellConverter = (cellHtml: string) => string;

const isElementWithSource = (node: HTMLElement, className: string, type: string) =>
  node.classList.contains(className) &&
  node.getAttribute('data-quillbay-type') === type &&
  node.hasAttribute('data-quillbay-source');

const sourceOf = (node: HTMLElement) => decodeSourceAttribute(node.getAttribute('data-quillbay-source') ?? '');

/** Three backticks, or one more than the longest backtick run that starts a line of the text. */
function fenceFor(text: string): string {
  let longest = 0;
  for (const [, run] of text.matchAll(/^ {0,3}(`+)/gm)) longest = Math.max(longest, run!.length);
  return '`'.repeat(Math.max(3, longest + 1));
}

const SCHEME = /^[a-zA-Z][a-zA-Z0-9+.-]*:/;

/**
 * The destination of an image, written so that it renders to the same `data-quillbay-image`: a
 * local reference is written decoded when the renderer encodes it back to the same text (so that
 * "周报_assets/a.png" stays as the user wrote it), and between "<" and ">" when it holds white space,
 * a parenthesis or an angle bracket.
 */
function imageDestination(reference: string): string {
  let written = reference;
  if (!SCHEME.test(reference)) {
    try {
      const decoded = decodeURIComponent(reference);
      if (!/[<>\\\n]/.test(decoded) && encodeURI(decoded).replace(/%25/g, '%') === reference) written = decoded;
    } catch {
      // Not percent-encoded text: it stays as it is.
    }
  }
  const escaped = written.replace(/\\/g, '\\\\');
  return /[\s()<>]/.test(written) ? `<${escaped.replace(/[<>]/g, '\\$&')}>` : escaped;
}

const escapeTitle = (title: string) => title.replace(/["\\]/g, '\\$&');
// As turndown's own image rule: a run of line breaks in an attribute would end the paragraph.
const cleanAttribute = (value: string | null) => (value ?? '').replace(/(\n+\s*)+/g, '\n');

/** The text of a `pre` element as it shows: its line breaks (`br`) as LF. */
function preformattedText(node: Node): string {
  if (node.nodeName === 'BR') return '\n';
  if (node.nodeType === Node.TEXT_NODE) return (node as Text).data;
  return Array.from(node.childNodes, preformattedText).join('');
}

function listItemMarker(item: HTMLElement): string {
  const list = item.parentNode as HTMLElement | null;
  if (list?.nodeName !== 'OL') return '- ';
  const start = Number.parseInt(list.getAttribute('start') ?? '1', 10);
  const position = Array.prototype.filter.call(list.children, (child: Element) => child.nodeName === 'LI').indexOf(item);
  return `${(Number.isNaN(start) ? 1 : start) + position}. `;
}

function createConverter(): TurndownService {
  const service = new TurndownService({
    headingStyle: 'atx',
    bulletListMarker: '-',
    codeBlockStyle: 'fenced',
    // As turndown's own, but with the HTML as the file should hold it.
    keepReplacement: (_content, node) => {
      const html = fileHtml(node as Element);
      return (node as { isBlock?: boolean }).isBlock ? `\n\n${html}\n\n` : html;
    },
  });
  // Whether the text being escaped lies inside a link: turndown asks for an element's rule before it
  // converts the element's content, and calls the rule's replacement after.
  let linkDepth = 0;
  const ruleFor = service.rules.forNode.bind(service.rules);
  service.rules.forNode = (node) => {
    const rule = ruleFor(node);
    if (node.nodeName !== 'A') return rule;
    linkDepth++;
    return {
      ...rule,
      replacement: (content, element, options) => {
        linkDepth--;
        return rule.replacement!(content, element, options);
      },
    };
  };
  service.escape = (text) => escapeMarkdownText(text, linkDepth > 0);
  // Added in this order; the rule added last is asked first.
  service.addRule('strike', { filter: ['del', 's', 'strike' as keyof HTMLElementTagNameMap], replacement: (content) => `~~${content}~~` });
  service.keep(['u']);
  service.addRule('localImage', {
    filter: (node) => node.nodeName === 'IMG' && node.hasAttribute('data-quillbay-image'),
    replacement: (_content, node) => {
      const alt = cleanAttribute(node.getAttribute('alt')).replace(/[\\[\]]/g, '\\$&');
      const title = cleanAttribute(node.getAttribute('title'));
      const titlePart = title ? ` "${escapeTitle(title)}"` : '';
      return `![${alt}](${imageDestination(node.getAttribute('data-quillbay-image') ?? '')}${titlePart})`;
    },
  });
  service.addRule('softBreak', { filter: 'br', replacement: () => '\n' });
  service.addRule('taskCheckbox', {
    filter: (node) => node.nodeName === 'INPUT' && (node as HTMLInputElement).type === 'checkbox',
    replacement: (_content, node) => ((node as HTMLInputElement).checked ? '[x] ' : '[ ] '),
  });
  service.addRule('compactListItem', {
    filter: 'li',
    replacement: (content, node) => {
      const marker = listItemMarker(node);
      // Continuation lines must reach the item's content column, which lies past four spaces
      // under a long marker such as "100. ".
      const indent = ' '.repeat(Math.max(4, marker.length));
      const body = content.replace(/^\n+|\n+$/g, '').replace(/\n/g, `\n${indent}`);
      return marker + body + (node.nextSibling ? '\n' : '');
    },
  });
  service.addRule('gfmTable', {
    filter: 'table',
    replacement: (_content, node) => tableToMarkdown(node, (cellHtml) => service.turndown(cellHtml)),
  });
  service.addRule('mermaidBlock', {
    filter: (node) => isElementWithSource(node, 'mermaid', 'mermaid'),
    replacement: (_content, node) => {
      const source = sourceOf(node);
      const fence = fenceFor(source);
      return `\n\n${fence}mermaid\n${source}\n${fence}\n\n`;
    },
  });
  service.addRule('mathDisplay', {
    filter: (node) => isElementWithSource(node, 'quillbay-katex-display', 'math-display'),
    replacement: (_content, node) => `\n\n$$\n${sourceOf(node)}\n$$\n\n`,
  });
  service.addRule('mathInline', {
    filter: (node) => isElementWithSource(node, 'quillbay-katex-inline', 'math-inline'),
    replacement: (_content, node) => `$${sourceOf(node)}$`,
  });
  service.addRule('highlight', { filter: 'mark', replacement: (content) => `==${content}==` });
  service.addRule('superscript', { filter: 'sup', replacement: (content) => `<sup>${content}</sup>` });
  service.addRule('subscript', { filter: 'sub', replacement: (content) => `<sub>${content}</sub>` });
  // Pages often hold their examples in a bare `pre` (or one whose code is wrapped in highlighting
  // spans); turndown's own fence takes only a `pre` that starts with `code`. Every other `pre` is
  // code too, fenced like a diagram so that no line of it can close the fence.
  service.addRule('preformatted', {
    filter: (node) => node.nodeName === 'PRE' && node.firstChild?.nodeName !== 'CODE',
    replacement: (_content, node) => {
      const code = preformattedText(node).replace(/\n$/, '');
      const fence = fenceFor(code);
      const language = /(?:^|\s)language-([^\s`]+)/.exec(node.getAttribute('class') ?? '')?.[1] ?? '';
      return `\n\n${fence}${language}\n${code}\n${fence}\n\n`;
    },
  });
  return service;
}

const FENCE_OPENING = /^\s*(`{3,}|~{3,})/;

/**
 * Every run of three or more line breaks becomes two, except inside code fences and display
 * formulas, whose lines are the user's text and keep their blank lines.
 */
function collapseBlankLines(markdown: string): string {
  const kept: string[] = [];
  let closing: RegExp | undefined;
  let emptyLines = 0;
  for (const line of markdown.split('\n')) {
    if (closing) {
      if (closing.test(line)) closing = undefined;
    } else {
      emptyLines = line === '' ? emptyLines + 1 : 0;
      if (emptyLines > 1) continue;
      const fence = FENCE_OPENING.exec(line)?.[1];
      if (fence) closing = new RegExp(`^\\s*${fence[0] === '`' ? '`' : '~'}{${fence.length},}\\s*$`);
      else if (line.trim() === '$$') closing = /^\s*\$\$\s*$/;
    }
    kept.push(line);
  }
  return kept.join('\n');
}

/** The Markdown of an HTML text; a new converter each call, so nothing is shared between calls. */
export function htmlToMarkdown(html: string): string {
  return collapseBlankLines(createConverter().turndown(html)).trimEnd();
}

/** The text of one pipe-table cell. A "|" after an escaped backslash ("\\|") still needs its own. */
export function escapeTableCell(text: string): string {
  const escaped = text.replace(/(\\*)\|/g, (match, backslashes: string) =>
    backslashes.length % 2 === 0 ? `${backslashes}\\|` : match,
  );
  return escaped.replace(/\n/g, '<br>').trim() || ' ';
}

const rowsOf = (section: Element) => Array.from(section.children).filter((child) => child.nodeName === 'TR');

/** The first row of the table's row collection: header sections first, then the body, then the footer. */
function firstRowOfCollection(table: Element): Element | undefined {
  const sections = Array.from(table.children);
  const inSections = (name: string) => sections.filter((section) => section.nodeName === name).flatMap(rowsOf);
  const body = sections.flatMap((child) => (child.nodeName === 'TR' ? [child] : child.nodeName === 'TBODY' ? rowsOf(child) : []));
  return [...inSections('THEAD'), ...body, ...inSections('TFOOT')][0];
}

const ALIGNMENT_CELLS: Record<string, string> = { center: ':---:', right: '---:', left: ':---' };

function alignmentCell(cell: Element | undefined): string {
  const align = (cell as HTMLElement | undefined)?.style.textAlign || cell?.getAttribute('align') || '';
  return ALIGNMENT_CELLS[align.toLowerCase()] ?? '---';
}

const cellsOf = (row: Element) => Array.from(row.children).filter((child) => child.nodeName === 'TH' || child.nodeName === 'TD');

/** A simple table as a pipe table (its cells through `convertCell`); any other table as its HTML. */
export function tableToMarkdown(table: Element, convertCell: CellConverter): string {
  if (!isSimpleTable(table)) return `\n\n${fileHtml(table)}\n\n`;
  const rows = Array.from(table.querySelectorAll('tr'))
    .map((row) => cellsOf(row).map((cell) => escapeTableCell(convertCell(cell.innerHTML))))
    .filter((cells) => cells.length > 0);
  if (rows.length === 0) return '';
  const columns = Math.max(...rows.map((cells) => cells.length));
  const line = (cells: string[]) => `| ${cells.join(' | ')} |`;
  const filled = rows.map((cells) => [...cells, ...Array<string>(columns - cells.length).fill(' ')]);
  const firstRow = firstRowOfCollection(table);
  const firstCells = firstRow ? cellsOf(firstRow) : [];
  const alignment = Array.from({ length: columns }, (_, column) => alignmentCell(firstCells[column]));
  const [header, ...body] = filled;
  return `\n\n${[line(header!), line(alignment), ...body.map(line)].join('\n')}\n\n`;
}
