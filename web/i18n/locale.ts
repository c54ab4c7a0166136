import { watch, type WritableComputedRef } from 'vue';
import type { Locale } from '../store/settings';

/** The language the language button switches to: English from Chinese, Chinese from anything else. */
export function nextLocale(current: string): Locale {
  return current === 'zh-CN' ? 'en-US' : 'zh-CN';
}

/**
 * Keeps the message service's current locale equal to the `locale` setting: once now and again on
 * every change. The watcher ends with the scope (component) that calls this.
 */
export function followLocaleSetting(serviceLocale: WritableComputedRef<string>, setting: () => string): void {
  watch(
    setting,
    (value) => {
      serviceLocale.value = value;
    },
    { immediate: true },
  );
}

/** The language button: stores the other language; resolves when the store has written it. */
export function switchLocale(editor: { settings: { locale: string }; setLocale(value: Locale): Promise<void> }): Promise<void> {
  return editor.setLocale(nextLocale(editor.settings.locale));
}
