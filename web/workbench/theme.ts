import type { Theme } from '../store/settings';

/** The order the theme button steps through, wrapping from the last back to the first. */
export const THEME_ORDER: readonly Theme[] = ['system', 'light', 'dark'];

/**
 * Whether the interface looks dark: for "dark", and for "system" while the system prefers dark.
 * Any other stored value, known or not, gives the light look.
 */
export function isDarkTheme(theme: string, systemPrefersDark: boolean): boolean {
  return theme === 'dark' || (theme === 'system' && systemPrefersDark);
}

/** The theme after `current`; a value outside the order counts as position -1, so "system" follows. */
export function nextTheme(current: string): Theme {
  const position = THEME_ORDER.indexOf(current as Theme);
  return THEME_ORDER[(position + 1) % THEME_ORDER.length]!;
}

/** The theme button: stores the theme after the current one; resolves when the store has written it. */
export function cycleTheme(editor: { settings: { theme: string }; setTheme(value: Theme): Promise<void> }): Promise<void> {
  return editor.setTheme(nextTheme(editor.settings.theme));
}
