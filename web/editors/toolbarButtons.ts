import {
  Bold,
  Braces,
  CodeXml,
  Heading,
  Highlighter,
  Image,
  Italic,
  Link,
  List,
  ListIndentDecrease,
  ListIndentIncrease,
  ListOrdered,
  Minus,
  Quote,
  Redo2,
  RemoveFormatting,
  Sigma,
  SquareCheckBig,
  StickyNote,
  Strikethrough,
  Subscript,
  Superscript,
  Table2,
  Tags,
  Underline,
  Undo2,
  Workflow,
  type LucideIcon,
} from '@lucide/vue';

/** A toolbar button: it sends a command string, or (the image button) asks for a local image. */
export interface ToolbarButton {
  label: string;
  icon: LucideIcon;
  action: { command: string } | { event: 'image' };
  /** Enabled only while the editor can undo or redo. */
  enabledBy?: 'canUndo' | 'canRedo';
}

const command = (label: string, icon: LucideIcon, name: string): ToolbarButton => ({ label, icon, action: { command: name } });

export const TOOLBAR_GROUPS: readonly (readonly ToolbarButton[])[] = [
  [
    { ...command('撤销 Ctrl/Cmd+Z', Undo2, 'undo'), enabledBy: 'canUndo' },
    { ...command('重做 Ctrl/Cmd+Shift+Z', Redo2, 'redo'), enabledBy: 'canRedo' },
    command('清除格式', RemoveFormatting, 'clearFormat'),
  ],
  [
    command('标题', Heading, 'heading'),
    command('加粗 Ctrl+B', Bold, 'bold'),
    command('斜体 Ctrl+I', Italic, 'italic'),
    command('下划线 Ctrl+U', Underline, 'underline'),
    command('删除线', Strikethrough, 'strike'),
    command('高亮标记', Highlighter, 'highlight'),
    command('上标', Superscript, 'sup'),
    command('下标', Subscript, 'sub'),
  ],
  [
    command('引用', Quote, 'quote'),
    command('任务列表', SquareCheckBig, 'task'),
    command('无序列表', List, 'bullet'),
    command('有序列表', ListOrdered, 'ordered'),
    command('增加缩进', ListIndentIncrease, 'indent'),
    command('减少缩进', ListIndentDecrease, 'outdent'),
    command('标签', Tags, 'tag'),
    command('脚注', StickyNote, 'footnote'),
  ],
  [
    command('行内代码', CodeXml, 'inlineCode'),
    command('代码块', Braces, 'codeBlock'),
    command('数学公式', Sigma, 'math'),
    command('链接', Link, 'link'),
    { label: '本地图片', icon: Image, action: { event: 'image' } },
    command('表格', Table2, 'table'),
    command('分隔线', Minus, 'rule'),
    command('Mermaid 图表', Workflow, 'mermaid'),
  ],
];

/** The emoji of the picker, in order; ⚠️, ❤️ and 🏷️ end in the variation selector U+FE0F. */
export const PICKER_EMOJI: readonly string[] = [
  '\u{1F600}', '\u{1F602}', '\u{1F970}', '\u{1F60E}', '\u{1F914}', '\u{1F44D}', '\u{1F44E}', '\u{2764}\u{FE0F}',
  '\u{1F525}', '\u{2B50}', '\u{2705}', '\u{274C}', '\u{26A0}\u{FE0F}', '\u{1F4A1}', '\u{1F4CC}', '\u{1F3AF}',
  '\u{1F680}', '\u{1F4BB}', '\u{1F4DD}', '\u{1F517}', '\u{1F440}', '\u{1F389}', '\u{1F4AA}', '\u{1F64F}',
  '\u{2615}', '\u{1F31F}', '\u{1F4E2}', '\u{1F514}', '\u{23F0}', '\u{1F3F7}\u{FE0F}',
];
