import { describe, expect, it } from 'vitest';
import { applySourceCommand, shortcutCommand, type SourceState } from './commands';
import { TABLE_TEXT } from './snippetTemplates';

// A state written as one string: ‸ is a collapsed caret, ⟦ and ⟧ enclose a selection.
function parse(marked: string): SourceState {
  const caret = marked.indexOf('‸');
  if (caret >= 0) return { text: marked.replace('‸', ''), start: caret, end: caret };
  const start = marked.indexOf('⟦');
  const end = marked.indexOf('⟧') - 1;
  return { text: marked.replace('⟦', '').replace('⟧', ''), start, end };
}

function show({ text, start, end }: SourceState): string {
  if (start === end) return text.slice(0, start) + '‸' + text.slice(start);
  return text.slice(0, start) + '⟦' + text.slice(start, end) + '⟧' + text.slice(end);
}

function run(command: string, marked: string): string | null {
  const edit = applySourceCommand(command, parse(marked));
  return edit && show(edit);
}

describe('source editor commands', () => {
  it.each([
    // inline templates: the placeholder at the caret, or the selection kept and selected inside the marks
    ['bold', 'ab‸cd', 'ab**⟦粗体文本⟧**cd'],
    ['bold', '⟦abc⟧', '**⟦abc⟧**'],
    ['italic', '‸', '*⟦斜体文本⟧*'],
    ['underline', '‸', '<u>⟦下划线文本⟧</u>'],
    ['strike', '‸', '~~⟦删除线文本⟧~~'],
    ['highlight', 'x ⟦y⟧', 'x ==⟦y⟧=='],
    ['sup', '‸', '<sup>⟦上标⟧</sup>'],
    ['sub', '‸', '<sub>⟦下标⟧</sub>'],
    ['tag', 'a ‸', 'a #⟦标签⟧'],
    ['inlineCode', '‸', '`⟦code⟧`'],
    ['codeBlock', '‸', '```\n⟦代码⟧\n```'],
    ['link', 'go ⟦here⟧', 'go [⟦here⟧](https://)'],
    ['math', '‸', '$$⟦\\sum_{i=1}^{n} i⟧$$'],
    ['mermaid', '‸', '```mermaid\n⟦flowchart LR\n  A[开始] --> B[完成]⟧\n```'],
    ['table', 'a\n‸', `a\n⟦${TABLE_TEXT}⟧`],
    // with a selection the table has nothing to put around it: the text stays as it is
    ['table', '⟦kept⟧', '⟦kept⟧'],
    ['rule', 'a‸b', 'a\n---\n‸b'],
    // line templates: the mark goes to the start of the selection's line
    ['heading', '‸', '## ⟦标题⟧'],
    ['heading', 'ab‸cd', '## ab⟦标题⟧cd'],
    ['heading', 'ab⟦cd⟧', '## ab⟦cd⟧'],
    ['heading', 'one\ntw‸o', 'one\n## tw⟦标题⟧o'],
    // offset 0 of a text that starts with a line break is on the first line, not the second
    ['heading', '‸\nnext', '## ⟦标题⟧\nnext'],
    ['quote', 'a\n‸b', 'a\n> ⟦引用内容⟧b'],
    ['task', '‸', '- [ ] ⟦待办事项⟧'],
    ['bullet', '‸', '- ⟦列表项⟧'],
    ['ordered', '‸', '1. ⟦列表项⟧'],
    ['footnote', 'x\ny‸', 'x\n[^1]: y⟦脚注内容⟧'],
    // emoji replace the selection, the caret after them in UTF-16 code units
    ['emoji:\u{1F600}', 'a⟦xy⟧b', 'a\u{1F600}‸b'],
    ['emoji:\u{1F3F7}\u{FE0F}', '‸', '\u{1F3F7}\u{FE0F}‸'],
    // indent and outdent take in every line the selection touches and select all of them
    ['indent', 'x\na⟦a\nbb\nc⟧c\ny', 'x\n⟦    aa\n    bb\n    cc⟧\ny'],
    ['indent', '⟦one\n⟧two\nthree', '⟦    one\n    two⟧\nthree'],
    ['indent', '‸', '⟦    ⟧'],
    ['outdent', '\t‸x', '⟦x⟧'],
    ['outdent', '      ‸six', '⟦  six⟧'],
    ['outdent', '⟦  \tmixed\n  two⟧', '⟦\tmixed\ntwo⟧'],
    ['outdent', '⟦none\n \t⟧', '⟦none\n\t⟧'],
    // clearFormat strips marks inside the selection only
    ['clearFormat', '⟦**a** and ~~b~~⟧', '⟦a and b⟧'],
    ['clearFormat', '⟦# Title⟧', '⟦Title⟧'],
    ['clearFormat', '**out** ⟦`c` ==h== <u>u</u> <sup>s</sup> <sub>b</sub> *i*⟧ **out**', '**out** ⟦c h u s b i⟧ **out**'],
    ['clearFormat', '⟦> quote\n### h\n***both***⟧', '⟦quote\nh\nboth⟧'],
  ])('%s on %j gives %j', (command, before, after) => {
    expect(run(command, before)).toBe(after);
  });

  it.each([
    ['clearFormat', 'no ‸selection'],
    ['undo', 'a‸'],
    ['redo', 'a‸'],
    ['emoji:', 'a‸'],
    ['toString', 'a‸'],
    ['nothing', 'a‸'],
  ])('%s on %j does nothing', (command, before) => {
    expect(run(command, before)).toBeNull();
  });

  it('puts the scroll position back after every command but clearFormat', () => {
    const state = parse('⟦**a**⟧');
    for (const command of ['bold', 'heading', 'indent', 'outdent', 'emoji:\u{2B50}']) {
      expect(applySourceCommand(command, state)?.keepScroll, command).toBe(true);
    }
    expect(applySourceCommand('clearFormat', state)?.keepScroll).toBe(false);
  });
});

describe('source editor keys', () => {
  const chord = (key: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'shiftKey', boolean>> = {}) => ({
    key,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    ...mods,
  });

  it.each([
    [chord('b', { ctrlKey: true }), 'bold'],
    [chord('B', { ctrlKey: true, shiftKey: true }), 'bold'],
    [chord('i', { metaKey: true }), 'italic'],
    [chord('U', { ctrlKey: true }), 'underline'],
    [chord('Tab'), 'indent'],
    [chord('Tab', { ctrlKey: true }), 'indent'],
    [chord('Tab', { shiftKey: true }), 'outdent'],
    [chord('b'), null],
    [chord('z', { ctrlKey: true }), null],
    [chord('Enter', { ctrlKey: true }), null],
  ])('%j runs %s', (keys, command) => {
    expect(shortcutCommand(keys)).toBe(command);
  });
});
