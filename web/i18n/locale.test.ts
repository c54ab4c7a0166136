import { describe, expect, it, vi } from 'vitest';
import { effectScope, nextTick, reactive } from 'vue';
import { createMessageService } from '.';
import { followLocaleSetting, nextLocale, switchLocale } from './locale';

describe('the language button', () => {
  it.each([
    ['zh-CN', 'en-US'],
    ['en-US', 'zh-CN'],
    ['fr-FR', 'zh-CN'],
    ['', 'zh-CN'],
  ])('switches from %j to %j', (current, next) => {
    expect(nextLocale(current)).toBe(next);
  });

  it('returns to the first language after two presses, storing each', async () => {
    const settings = reactive({ locale: 'zh-CN' });
    const stored: string[] = [];
    const editor = {
      settings,
      setLocale: async (value: string) => {
        settings.locale = value;
        stored.push(value);
      },
    };
    await switchLocale(editor);
    await switchLocale(editor);
    expect(stored).toEqual(['en-US', 'zh-CN']);
  });
});

describe('following the locale setting', () => {
  function follow(initial: string) {
    const { global: messages } = createMessageService();
    const settings = reactive({ locale: initial });
    const scope = effectScope();
    scope.run(() => followLocaleSetting(messages.locale, () => settings.locale));
    return { messages, settings, scope };
  }

  it('starts in Chinese and takes the setting at once', () => {
    expect(createMessageService().global.locale.value).toBe('zh-CN');
    const { messages, scope } = follow('en-US');
    expect(messages.t('editor.words', { count: 42 })).toBe('42 chars');
    scope.stop();
  });

  it('switches every text of the tables when the setting changes', async () => {
    const { messages, settings, scope } = follow('zh-CN');
    expect([messages.t('editor.words', { count: 7 }), messages.t('actions.about'), messages.t('app.tagline')]).toEqual([
      '7 字',
      '关于',
      '本地优先的 Markdown 工作台',
    ]);
    settings.locale = 'en-US';
    await nextTick();
    expect([messages.t('editor.words', { count: 7 }), messages.t('actions.about'), messages.t('app.tagline')]).toEqual([
      '7 chars',
      'About',
      'A local-first Markdown workspace',
    ]);
    scope.stop();
    settings.locale = 'zh-CN';
    await nextTick();
    expect(messages.locale.value).toBe('en-US');
  });

  it('shows the English texts for a locale without a table of its own', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { messages, settings, scope } = follow('zh-CN');
    settings.locale = 'fr-FR';
    await nextTick();
    expect(messages.t('editor.syncScroll')).toBe('Sync scrolling');
    expect(messages.t('editor.words', { count: 3 })).toBe('3 chars');
    scope.stop();
    vi.restoreAllMocks();
  });
});
