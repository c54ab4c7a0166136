import { describe, expect, it } from 'vitest';
import { createMessageService } from '../i18n';
import { saveIndicator, type SaveIndicatorInput } from './saveIndicator';

const file = { hasFile: true, dirty: false, saveState: 'idle', conflictWaiting: false } as const;
const untitled = { ...file, hasFile: false } as const;

const cases: { name: string; input: SaveIndicatorInput; state: string; zh: string; en: string }[] = [
  { name: 'untitled, unchanged', input: untitled, state: 'idle', zh: '尚未写入文件', en: 'Not written to file' },
  { name: 'untitled, edited', input: { ...untitled, dirty: true }, state: 'idle', zh: '尚未写入文件', en: 'Not written to file' },
  { name: 'untitled after a save state was kept', input: { ...untitled, saveState: 'error' }, state: 'idle', zh: '尚未写入文件', en: 'Not written to file' },
  { name: 'file just opened', input: file, state: 'saved', zh: '已自动保存', en: 'Auto-saved' },
  { name: 'file saved', input: { ...file, saveState: 'saved' }, state: 'saved', zh: '已自动保存', en: 'Auto-saved' },
  { name: 'file unsaved', input: { ...file, dirty: true }, state: 'saving', zh: '正在自动保存', en: 'Auto-saving' },
  { name: 'file unsaved after a save', input: { ...file, dirty: true, saveState: 'saved' }, state: 'saving', zh: '正在自动保存', en: 'Auto-saving' },
  { name: 'file being written', input: { ...file, saveState: 'saving' }, state: 'saving', zh: '正在自动保存', en: 'Auto-saving' },
  { name: 'failed save', input: { ...file, dirty: true, saveState: 'error' }, state: 'error', zh: '自动保存失败', en: 'Auto-save failed' },
  {
    name: 'waiting external change on an unsaved file',
    input: { ...file, dirty: true, conflictWaiting: true },
    state: 'saving',
    zh: '等待处理外部修改',
    en: '等待处理外部修改',
  },
  {
    name: 'waiting external change after a failed save',
    input: { ...file, dirty: true, saveState: 'error', conflictWaiting: true },
    state: 'error',
    zh: '等待处理外部修改',
    en: '等待处理外部修改',
  },
];

describe('the save indicator', () => {
  const { global: messages } = createMessageService();

  it.each(cases)('$name', ({ input, state, zh, en }) => {
    const translate = (key: Parameters<typeof messages.t>[0]) => messages.t(key);
    messages.locale.value = 'zh-CN';
    expect(saveIndicator(input, translate)).toEqual({ state, text: zh });
    messages.locale.value = 'en-US';
    expect(saveIndicator(input, translate)).toEqual({ state, text: en });
  });
});
