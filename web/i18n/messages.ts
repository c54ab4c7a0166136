// The two message tables. Both hold exactly the same keys; `MessageSchema` is taken from
// the Chinese table so that a key missing from the English one fails the type check.
const zhCN = {
  app: {
    tagline: '本地优先的 Markdown 工作台',
  },
  actions: {
    open: '打开',
    import: '导入',
    export: '导出',
    saveAs: '另存为',
    save: '保存',
    about: '关于',
  },
  editor: {
    placeholder: '开始输入 Markdown...',
    words: '{count} 字',
    unsaved: '尚未写入文件',
    diskSaving: '正在自动保存',
    diskSaved: '已自动保存',
    diskFailed: '自动保存失败',
    notSavedToFile: '尚未保存到文件',
    syncScroll: '同步滚动',
    systemFullscreen: '系统全屏',
    version: '版本',
    author: '作者',
    visitGithub: '访问 GitHub 主页',
  },
};

export type MessageSchema = typeof zhCN;

const enUS: MessageSchema = {
  app: {
    tagline: 'A local-first Markdown workspace',
  },
  actions: {
    open: 'Open',
    import: 'Import',
    export: 'Export',
    saveAs: 'Save as',
    save: 'Save',
    about: 'About',
  },
  editor: {
    placeholder: 'Start writing Markdown...',
    words: '{count} chars',
    unsaved: 'Not written to file',
    diskSaving: 'Auto-saving',
    diskSaved: 'Auto-saved',
    diskFailed: 'Auto-save failed',
    notSavedToFile: 'Not saved to a file',
    syncScroll: 'Sync scrolling',
    systemFullscreen: 'System fullscreen',
    version: 'Version',
    author: 'Author',
    visitGithub: 'Visit GitHub profile',
  },
};

export const messages = {
  'zh-CN': zhCN,
  'en-US': enUS,
};
