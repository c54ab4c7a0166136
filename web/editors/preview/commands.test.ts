import { describe, expect, it } from 'vitest';
import { nextHeadingTag, previewAction } from './commands';

describe('nextHeadingTag', () => {
  it.each([
    ['P', 'H2'],
    ['H1', 'H2'],
    ['H2', 'H3'],
    ['H5', 'H6'],
    ['H6', 'P'],
    ['LI', undefined],
    ['BLOCKQUOTE', undefined],
  ])('%s becomes %s', (tag, next) => {
    expect(nextHeadingTag(tag)).toBe(next);
  });
});

describe('previewAction', () => {
  it.each([
    ['bold', { kind: 'exec', name: 'bold' }],
    ['strike', { kind: 'exec', name: 'strikeThrough' }],
    ['quote', { kind: 'quote' }],
    ['bullet', { kind: 'exec', name: 'insertUnorderedList' }],
    ['ordered', { kind: 'exec', name: 'insertOrderedList' }],
    ['rule', { kind: 'exec', name: 'insertHorizontalRule' }],
    ['clearFormat', { kind: 'exec', name: 'removeFormat' }],
    ['outdent', { kind: 'exec', name: 'outdent' }],
    ['heading', { kind: 'heading' }],
    ['table', { kind: 'snippet', markdown: '| 列 1 | 列 2 |\n| --- | --- |\n| 内容 | 内容 |' }],
    ['codeBlock', { kind: 'snippet', markdown: '```\n代码\n```' }],
    ['mermaid', { kind: 'snippet', markdown: '```mermaid\nflowchart LR\n  A[开始] --> B[完成]\n```' }],
    ['task', { kind: 'snippet', markdown: '- [ ] 待办事项' }],
    ['tag', { kind: 'text', text: '#标签' }],
    ['emoji:🏷️', { kind: 'text', text: '🏷️' }],
    ['inlineCode', { kind: 'wrap', tag: 'code' }],
    ['highlight', { kind: 'wrap', tag: 'mark' }],
    ['sup', { kind: 'wrap', tag: 'sup' }],
    ['sub', { kind: 'wrap', tag: 'sub' }],
    ['link', { kind: 'link' }],
    ['math', { kind: 'math' }],
    ['footnote', { kind: 'footnote' }],
    ['undo', undefined],
    ['toString', undefined],
    ['nonsense', undefined],
  ])('%s', (command, action) => {
    expect(previewAction(command)).toEqual(action);
  });
});
