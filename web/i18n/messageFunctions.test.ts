// The page bundles vue-i18n without its message compiler, so its texts go in as message functions.
// Every text of both tables must read exactly as vue-i18n reads the text itself with its compiler.
import { describe, expect, it } from 'vitest';
import { createI18n } from 'vue-i18n';
import { createMessageService } from '.';
import { messageFunction } from './messageFunctions';
import { messages } from './messages';

declare global {
  // vue-i18n's build flag, which the build (and this suite) sets to true
  var __INTLIFY_DROP_MESSAGE_COMPILER__: boolean;
}

/** Runs `read` with vue-i18n's message compiler at work, as it is without the build flag. */
function withMessageCompiler<T>(read: () => T): T {
  const dropped = globalThis.__INTLIFY_DROP_MESSAGE_COMPILER__;
  globalThis.__INTLIFY_DROP_MESSAGE_COMPILER__ = false;
  try {
    return read();
  } finally {
    globalThis.__INTLIFY_DROP_MESSAGE_COMPILER__ = dropped;
  }
}

function keysOf(table: object, prefix = ''): string[] {
  return Object.entries(table).flatMap(([key, value]) =>
    typeof value === 'string' ? [`${prefix}${key}`] : keysOf(value as object, `${prefix}${key}.`),
  );
}

const VALUES = [{}, { count: 304 }, { count: 0 }];

describe('the message service without a message compiler', () => {
  const locales = Object.keys(messages) as (keyof typeof messages)[];
  const compiling = createI18n({ legacy: false, locale: 'zh-CN', fallbackLocale: 'en-US', messages });
  const service = createMessageService();

  it.each(locales.flatMap((locale) => keysOf(messages[locale]).map((key) => [locale, key] as const)))(
    'reads %s %s as vue-i18n reads the text',
    (locale, key) => {
      const expected = withMessageCompiler(() => VALUES.map((values) => compiling.global.t(key, values, { locale })));
      expect(VALUES.map((values) => service.global.t(key, values, { locale }))).toEqual(expected);
    },
  );

  it('fills a named placeholder, in either language', () => {
    expect(service.global.t('editor.words', { count: 304 })).toBe('304 字');
    expect(service.global.t('editor.words', { count: 7 }, { locale: 'en-US' })).toBe('7 chars');
  });
});

describe('a message function', () => {
  const rendered = (text: string, values: Record<string, unknown>) =>
    createI18n({ legacy: false, locale: 'x', messages: { x: { probe: messageFunction(text) } } }).global.t('probe', values);

  it.each([
    ['{count} 字', { count: 3 }, '3 字'],
    ['{a} and {b}', { a: 'x', b: 'y' }, 'x and y'],
    ['before {n}, after', { n: 1 }, 'before 1, after'],
    ['{missing} left empty', {}, ' left empty'],
    ['no placeholder', {}, 'no placeholder'],
  ])('renders %j with %j as %j', (text, values, expected) => {
    expect(rendered(text, values)).toBe(expected);
  });

  it.each(['a @:linked message', 'one | many', '{0} listed', "{'literal'}", 'a lone } brace', 'a { lone brace'])(
    'refuses %j, whose syntax it does not know',
    (text) => {
      expect(() => messageFunction(text)).toThrow('uses message syntax other than named placeholders');
    },
  );
});
