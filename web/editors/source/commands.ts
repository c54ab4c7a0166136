import { templateFor, type SnippetTemplate } from './snippetTemplates';

/** A text with a selection [start, end), offsets in UTF-16 code units. */
export interface SourceState {
  text: string;
  start: number;
  end: number;
}

/** The result of a command: the new text, the selection to show, and whether the scroll position is put back. */
export interface SourceEdit extends SourceState {
  keepScroll: boolean;
}

export const EMOJI_COMMAND_PREFIX = 'emoji:';

/** The offset right after the last line break before `offset`; 0 when there is none. */
export function lineStart(text: string, offset: number): number {
  // lastIndexOf with a negative start would still look at index 0, so offset 0 is answered directly.
  return offset <= 0 ? 0 : text.lastIndexOf('\n', offset - 1) + 1;
}

/** The offset of the first line break at or after `offset`; the text's length when there is none. */
export function lineEnd(text: string, offset: number): number {
  const found = text.indexOf('\n', offset);
  return found < 0 ? text.length : found;
}

/** Replaces the selection by `insert`, leaving the caret right after it. */
export function replaceSelection({ text, start, end }: SourceState, insert: string): SourceState {
  const caret = start + insert.length;
  return { text: text.slice(0, start) + insert + text.slice(end), start: caret, end: caret };
}

/** Puts a template around the selection (or its placeholder) and selects the inner text. */
export function insertTemplate({ text, start, end }: SourceState, template: SnippetTemplate): SourceState {
  const { before, after } = template;
  const inner = start === end ? template.placeholder : text.slice(start, end);
  let result: string;
  if (template.line) {
    const from = lineStart(text, start);
    result = text.slice(0, from) + before + text.slice(from, start) + inner + after + text.slice(end);
  } else {
    result = text.slice(0, start) + before + inner + after + text.slice(end);
  }
  const innerStart = start + before.length;
  return { text: result, start: innerStart, end: innerStart + inner.length };
}

// Inline marks, innermost capture kept, in the order they are stripped.
const INLINE_MARKS = [
  /\*\*(.+?)\*\*/g,
  /\*(.+?)\*/g,
  /~~(.+?)~~/g,
  /==(.+?)==/g,
  /`(.+?)`/g,
  /<u>(.+?)<\/u>/g,
  /<sup>(.+?)<\/sup>/g,
  /<sub>(.+?)<\/sub>/g,
];
const LINE_MARKS = [/^#+\s+/gm, /^>\s+/gm];

/** Strips inline marks, heading marks and quote marks from the selection; null for an empty selection. */
export function clearFormat({ text, start, end }: SourceState): SourceState | null {
  if (start === end) return null;
  let cleaned = text.slice(start, end);
  for (const mark of INLINE_MARKS) cleaned = cleaned.replace(mark, '$1');
  for (const mark of LINE_MARKS) cleaned = cleaned.replace(mark, '');
  return { text: text.slice(0, start) + cleaned + text.slice(end), start, end: start + cleaned.length };
}

const INDENT = '    ';
const OUTDENT = /^( {1,4}|\t)/;

/** Changes every line the selection touches and selects all of them. */
function mapSelectedLines({ text, start, end }: SourceState, change: (line: string) => string): SourceState {
  const from = lineStart(text, start);
  const to = lineEnd(text, end);
  const changed = text.slice(from, to).split('\n').map(change).join('\n');
  return { text: text.slice(0, from) + changed + text.slice(to), start: from, end: from + changed.length };
}

export const indentLines = (state: SourceState) => mapSelectedLines(state, (line) => INDENT + line);
export const outdentLines = (state: SourceState) => mapSelectedLines(state, (line) => line.replace(OUTDENT, ''));

/**
 * What a toolbar or shortcut command does to the text and selection; null when it does nothing
 * here (`undo` and `redo` are history requests, not edits).
 */
export function applySourceCommand(command: string, state: SourceState): SourceEdit | null {
  if (command.startsWith(EMOJI_COMMAND_PREFIX)) {
    const emoji = command.slice(EMOJI_COMMAND_PREFIX.length);
    return emoji ? { ...replaceSelection(state, emoji), keepScroll: true } : null;
  }
  if (command === 'clearFormat') {
    const cleared = clearFormat(state);
    return cleared && { ...cleared, keepScroll: false };
  }
  if (command === 'indent') return { ...indentLines(state), keepScroll: true };
  if (command === 'outdent') return { ...outdentLines(state), keepScroll: true };
  const template = templateFor(command);
  return template ? { ...insertTemplate(state, template), keepScroll: true } : null;
}

/** The keys the source editor takes for itself. */
export interface KeyChord {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

const CTRL_COMMANDS: Readonly<Record<string, string>> = { b: 'bold', i: 'italic', u: 'underline' };

/** The command of a key chord: Ctrl/Cmd+B, I or U (any other modifiers too), Tab and Shift+Tab. */
export function shortcutCommand({ key, ctrlKey, metaKey, shiftKey }: KeyChord): string | null {
  if (key === 'Tab') return shiftKey ? 'outdent' : 'indent';
  if (!ctrlKey && !metaKey) return null;
  const lower = key.toLowerCase();
  return Object.hasOwn(CTRL_COMMANDS, lower) ? CTRL_COMMANDS[lower]! : null;
}
