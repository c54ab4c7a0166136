// The live preview's formatting commands: what each toolbar command string does to the editable
// page, and the small selection edits the browser's own commands lack.

import { SNIPPET_TEMPLATES } from '../source/snippetTemplates';
import { EMOJI_COMMAND_PREFIX } from '../source/commands';

/** A Markdown snippet of the source editor's templates, written out whole: its placeholder enclosed. */
function snippet(command: 'table' | 'codeBlock' | 'mermaid' | 'task'): string {
  const template = SNIPPET_TEMPLATES[command]!;
  return template.before + template.placeholder + template.after;
}

export type WrapTag = 'code' | 'mark' | 'sup' | 'sub';

/** What a command does in the preview. */
export type PreviewAction =
  | { kind: 'exec'; name: string; value?: string }
  | { kind: 'heading' }
  | { kind: 'quote' }
  | { kind: 'snippet'; markdown: string }
  | { kind: 'text'; text: string }
  | { kind: 'wrap'; tag: WrapTag }
  | { kind: 'link' }
  | { kind: 'math' }
  | { kind: 'footnote' };

const EXEC: Readonly<Record<string, string>> = {
  bold: 'bold',
  italic: 'italic',
  underline: 'underline',
  strike: 'strikeThrough',
  bullet: 'insertUnorderedList',
  ordered: 'insertOrderedList',
  rule: 'insertHorizontalRule',
  clearFormat: 'removeFormat',
  indent: 'indent',
  outdent: 'outdent',
};

const WRAP: Readonly<Record<string, WrapTag>> = { inlineCode: 'code', highlight: 'mark', sup: 'sup', sub: 'sub' };

const SNIPPET_COMMANDS = ['table', 'codeBlock', 'mermaid', 'task'] as const;

/** The action of a toolbar command string; undefined for `undo`, `redo` and any unknown string. */
export function previewAction(command: string): PreviewAction | undefined {
  if (Object.hasOwn(EXEC, command)) return { kind: 'exec', name: EXEC[command]! };
  if (Object.hasOwn(WRAP, command)) return { kind: 'wrap', tag: WRAP[command]! };
  const snippetCommand = SNIPPET_COMMANDS.find((name) => name === command);
  if (snippetCommand) return { kind: 'snippet', markdown: snippet(snippetCommand) };
  if (command.startsWith(EMOJI_COMMAND_PREFIX)) return { kind: 'text', text: command.slice(EMOJI_COMMAND_PREFIX.length) };
  switch (command) {
    case 'heading':
      return { kind: 'heading' };
    case 'quote':
      return { kind: 'quote' };
    case 'tag':
      return { kind: 'text', text: '#标签' };
    case 'link':
    case 'math':
    case 'footnote':
      return { kind: command };
    default:
      return undefined;
  }
}

/** The default answer of the formula prompt. */
export const MATH_PROMPT_DEFAULT = SNIPPET_TEMPLATES.math!.placeholder;

const HEADING_BLOCKS = new Set(['P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'LI']);

/** The tag the heading command gives a block: P → H2, H1…H5 one level down, H6 → P; none for other blocks. */
export function nextHeadingTag(tag: string): string | undefined {
  if (tag === 'P') return 'H2';
  const level = /^H([1-6])$/.exec(tag)?.[1];
  if (level === undefined) return undefined;
  return level === '6' ? 'P' : `H${Number(level) + 1}`;
}

/** The nearest P, heading, block quote or list item at or above `node`, below `article`. */
export function headingBlockAt(node: Node | null, article: Element): Element | undefined {
  for (let current = node; current && current !== article; current = current.parentNode) {
    if (current instanceof Element && HEADING_BLOCKS.has(current.tagName)) return current;
  }
  return undefined;
}

/** The nearest paragraph, heading or code block at or above `node`, below `article`: what a quote takes in. */
export function quoteBlockAt(node: Node | null, article: Element): Element | undefined {
  for (let current = node; current && current !== article; current = current.parentNode) {
    if (current instanceof Element && /^(P|H[1-6]|PRE)$/.test(current.tagName)) return current;
  }
  return undefined;
}

/** Runs `change`, which moves nodes, and puts the selection back on the same nodes and offsets. */
function keepingSelection(change: () => Element, moved: Element): void {
  const range = firstRange();
  const saved = range && [range.startContainer, range.startOffset, range.endContainer, range.endOffset] as const;
  const replacement = change();
  if (!saved) return;
  const place = (node: Node) => (node === moved ? replacement : node);
  window.getSelection()!.setBaseAndExtent(place(saved[0]), saved[1], place(saved[2]), saved[3]);
}

/**
 * The browser's "formatBlock" deletes the whole block when the block sits in a wrapper without a
 * box of its own (`display:contents`, as the preview's block wrappers are), so the preview changes
 * block tags itself: `block` becomes a `tag` element holding the same nodes.
 */
export function retagBlock(block: Element, tag: string): void {
  keepingSelection(() => {
    const replacement = document.createElement(tag);
    replacement.append(...block.childNodes);
    block.replaceWith(replacement);
    return replacement;
  }, block);
}

/** Puts `block` into a new block quote. */
export function quoteBlock(block: Element): void {
  keepingSelection(() => {
    const quote = document.createElement('blockquote');
    block.replaceWith(quote);
    quote.append(block);
    return block;
  }, block);
}

function firstRange(): Range | undefined {
  const selection = window.getSelection();
  return selection && selection.rangeCount > 0 ? selection.getRangeAt(0) : undefined;
}

/** Whether the selection's first range lies inside `article`. */
export function selectionInside(article: Element): boolean {
  const range = firstRange();
  return range !== undefined && article.contains(range.commonAncestorContainer);
}

/** A collapsed range at the end of `element`'s contents. */
function endOf(element: Element): Range {
  const range = document.createRange();
  range.selectNodeContents(element);
  range.collapse(false);
  return range;
}

/** A collapsed caret at the end of `article`. */
export function caretAtEnd(article: Element): void {
  const selection = window.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(endOf(article));
}

/** Replaces the selection's first range by `text`, the caret right after it; nothing without a range. */
export function insertPlainText(text: string): void {
  const range = firstRange();
  if (!range) return;
  range.deleteContents();
  const node = document.createTextNode(text);
  range.insertNode(node);
  range.setStartAfter(node);
  range.collapse(true);
  const selection = window.getSelection()!;
  selection.removeAllRanges();
  selection.addRange(range);
}

const PLACEHOLDERS: Readonly<Record<WrapTag, string>> = { code: '`code`', mark: 'text', sup: 'text', sub: 'text' };

/**
 * Wraps the selection's first range in a new `tag` element and selects its contents; an empty
 * range first gets a placeholder. A range that cuts through an element is left as it is.
 */
export function wrapSelection(tag: WrapTag): void {
  const range = firstRange();
  if (!range) return;
  if (range.collapsed) {
    const placeholder = document.createTextNode(PLACEHOLDERS[tag]);
    range.insertNode(placeholder);
    range.selectNodeContents(placeholder);
  }
  const wrapper = document.createElement(tag);
  try {
    range.surroundContents(wrapper);
  } catch {
    return; // the range cuts through an element
  }
  range.selectNodeContents(wrapper);
  const selection = window.getSelection()!;
  selection.removeAllRanges();
  selection.addRange(range);
}

/** A copy of the selection's first range when it lies inside `article`, else a caret at the article's end. */
export function insertionTarget(article: Element): Range {
  const range = firstRange();
  if (range && article.contains(range.commonAncestorContainer)) return range.cloneRange();
  return endOf(article);
}

/** Replaces the target's contents by `html`, parsed in the target's context. */
export function insertHtmlAt(target: Range, html: string): void {
  target.deleteContents();
  target.insertNode(target.createContextualFragment(html));
}
