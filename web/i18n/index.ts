import { createI18n } from 'vue-i18n';
import { messageFunctionTable } from './messageFunctions';
import { messages, type MessageSchema } from './messages';

export type MessageLocale = keyof typeof messages;

export const DEFAULT_LOCALE: MessageLocale = 'zh-CN';
export const FALLBACK_LOCALE: MessageLocale = 'en-US';

/**
 * The message service over the two tables, in composition mode. It starts in Chinese; a locale
 * without a table of its own takes its texts from the English one. The page is built without
 * vue-i18n's message compiler (see vite.config.ts), so the tables go in as message functions.
 */
export function createMessageService() {
  const tables = {
    'zh-CN': messageFunctionTable(messages['zh-CN']),
    'en-US': messageFunctionTable(messages['en-US']),
  };
  return createI18n<[MessageSchema], MessageLocale, false>({
    legacy: false,
    locale: DEFAULT_LOCALE,
    fallbackLocale: FALLBACK_LOCALE,
    // Typed by the texts, so that every key is checked; each holds its text's function.
    messages: tables as unknown as Record<MessageLocale, MessageSchema>,
  });
}

export type MessageService = ReturnType<typeof createMessageService>;
