import { describe, expect, it } from 'vitest';
import { appLogo } from './appLogo';

describe('appLogo', () => {
  it('is a UTF-8 SVG data URL over a 1024 view box in the four colours, square first', () => {
    const prefix = 'data:image/svg+xml;charset=utf-8,';
    expect(appLogo.startsWith(prefix)).toBe(true);
    const svg = new DOMParser().parseFromString(decodeURIComponent(appLogo.slice(prefix.length)), 'image/svg+xml');
    const root = svg.documentElement;
    expect(root.getAttribute('viewBox')).toBe('0 0 1024 1024');
    expect(root.getAttribute('fill')).toBe('none');
    const painted = [...root.children].map((child) => [child.tagName, child.getAttribute('fill') ?? child.getAttribute('stroke')]);
    expect(painted).toEqual([
      ['rect', '#17313B'],
      ['path', '#F7F3EA'],
      ['path', '#ED7054'],
      ['path', '#27B4B8'],
    ]);
  });
});
