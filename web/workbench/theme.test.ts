import { createPinia, setActivePinia } from 'pinia';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useEditorStore } from '../store/editor';
import { cycleTheme, isDarkTheme, nextTheme } from './theme';

const persistence = vi.hoisted(() => ({
  loadRecentFiles: vi.fn(),
  addRecentFile: vi.fn(),
  removeRecentFile: vi.fn(),
  clearRecentFiles: vi.fn(),
  loadSettings: vi.fn(),
  saveSetting: vi.fn(),
  loadSession: vi.fn(),
  saveSession: vi.fn(),
}));
vi.mock('../store/persistence', () => persistence);

describe('theme resolution', () => {
  const cases = [
    { theme: 'system', systemDark: false, dark: false },
    { theme: 'system', systemDark: true, dark: true },
    { theme: 'light', systemDark: false, dark: false },
    { theme: 'light', systemDark: true, dark: false },
    { theme: 'dark', systemDark: false, dark: true },
    { theme: 'dark', systemDark: true, dark: true },
    { theme: 'sepia', systemDark: true, dark: false },
    { theme: 'Dark', systemDark: true, dark: false },
    { theme: '', systemDark: true, dark: false },
  ];

  it.each(cases)('$theme with the system dark=$systemDark looks dark=$dark', ({ theme, systemDark, dark }) => {
    expect(isDarkTheme(theme, systemDark)).toBe(dark);
  });
});

describe('the theme button', () => {
  it.each([
    ['system', 'light'],
    ['light', 'dark'],
    ['dark', 'system'],
    ['sepia', 'system'],
    ['', 'system'],
  ])('after %j comes %j', (current, next) => {
    expect(nextTheme(current)).toBe(next);
  });

  beforeEach(() => {
    setActivePinia(createPinia());
    persistence.saveSetting.mockReset().mockResolvedValue(undefined);
  });

  it('passes light and dark from system and comes back, storing each step', async () => {
    const editor = useEditorStore();
    const seen: string[] = [];
    for (let press = 0; press < 3; press++) {
      await cycleTheme(editor);
      seen.push(editor.settings.theme);
    }
    expect(seen).toEqual(['light', 'dark', 'system']);
    expect(persistence.saveSetting.mock.calls).toEqual([
      ['theme', 'light'],
      ['theme', 'dark'],
      ['theme', 'system'],
    ]);
  });

  it('sets system after a stored value that is none of the three', async () => {
    const editor = useEditorStore();
    (editor.settings as { theme: string }).theme = 'sepia';
    await cycleTheme(editor);
    expect(editor.settings.theme).toBe('system');
    expect(persistence.saveSetting).toHaveBeenCalledWith('theme', 'system');
  });

  it('keeps the new theme for this run when storing it fails', async () => {
    const editor = useEditorStore();
    persistence.saveSetting.mockRejectedValue('disk full');
    await expect(cycleTheme(editor)).rejects.toBe('disk full');
    expect(editor.settings.theme).toBe('light');
  });
});
