import { createI18n } from 'vue-i18n';
import { messages, type MessageSchema } from './messages';

export type MessageLocale = keyof typeof messages;

export const DEFAULT_LOCALE: MessageLocale = 'zh-CN';
export const FALLBACK_LOCALE: MessageLocale = 'en-US';

/**
 * The message service over the two tables, in composition mode. It starts in Chinese; a locale
 * without a table of its own takes its texts from the English one.
 */
export function createMessageService() {
  return createI18n<[MessageSchema], MessageLocale, false>({
    legacy: false,
    locale: DEFAULT_LOCALE,
    fallbackLocale: FALLBACK_LOCALE,
    messages,
  });
}

export type MessageService = ReturnType<typeof createMessageService>;
