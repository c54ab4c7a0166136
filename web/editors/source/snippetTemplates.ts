/**
 * How a toolbar command puts Markdown around the selection: `before` and `after` enclose it,
 * `placeholder` stands in for an empty selection, and `line` moves `before` to the start of the
 * selection's line.
 */
export interface SnippetTemplate {
  before: string;
  after: string;
  placeholder: string;
  line?: boolean;
}

const FENCE = '```';

export const TABLE_TEXT = ['| 列 1 | 列 2 |', '| --- | --- |', '| 内容 | 内容 |'].join('\n');

export const SNIPPET_TEMPLATES: Readonly<Record<string, SnippetTemplate>> = {
  heading: { before: '## ', after: '', placeholder: '标题', line: true },
  bold: { before: '**', after: '**', placeholder: '粗体文本' },
  italic: { before: '*', after: '*', placeholder: '斜体文本' },
  underline: { before: '<u>', after: '</u>', placeholder: '下划线文本' },
  strike: { before: '~~', after: '~~', placeholder: '删除线文本' },
  quote: { before: '> ', after: '', placeholder: '引用内容', line: true },
  task: { before: '- [ ] ', after: '', placeholder: '待办事项', line: true },
  bullet: { before: '- ', after: '', placeholder: '列表项', line: true },
  ordered: { before: '1. ', after: '', placeholder: '列表项', line: true },
  tag: { before: '#', after: '', placeholder: '标签' },
  inlineCode: { before: '`', after: '`', placeholder: 'code' },
  codeBlock: { before: `${FENCE}\n`, after: `\n${FENCE}`, placeholder: '代码' },
  link: { before: '[', after: '](https://)', placeholder: '链接文字' },
  table: { before: '', after: '', placeholder: TABLE_TEXT },
  rule: { before: '\n---\n', after: '', placeholder: '' },
  mermaid: { before: `${FENCE}mermaid\n`, after: `\n${FENCE}`, placeholder: 'flowchart LR\n  A[开始] --> B[完成]' },
  highlight: { before: '==', after: '==', placeholder: '高亮文本' },
  sup: { before: '<sup>', after: '</sup>', placeholder: '上标' },
  sub: { before: '<sub>', after: '</sub>', placeholder: '下标' },
  math: { before: '$$', after: '$$', placeholder: '\\sum_{i=1}^{n} i' },
  footnote: { before: '[^1]: ', after: '', placeholder: '脚注内容', line: true },
};

/** The template of a command, if it has one (never an inherited object member such as "toString"). */
export function templateFor(command: string): SnippetTemplate | undefined {
  return Object.hasOwn(SNIPPET_TEMPLATES, command) ? SNIPPET_TEMPLATES[command] : undefined;
}
