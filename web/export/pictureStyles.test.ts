import { describe, expect, it } from 'vitest';
import { withListedStyles } from './pictureStyles';

describe('withListedStyles', () => {
  it('hides only the computed style text while its body runs, and puts the page back even on a failure', async () => {
    const element = document.createElement('p');
    element.style.color = 'rgb(1, 2, 3)';
    document.body.append(element);
    const original = window.getComputedStyle;
    const seen = await withListedStyles(async () => {
      const style = getComputedStyle(element);
      return { text: style.cssText, color: style.getPropertyValue('color'), direct: style.color };
    });
    expect(seen).toEqual({ text: '', color: 'rgb(1, 2, 3)', direct: 'rgb(1, 2, 3)' });
    await expect(withListedStyles(async () => Promise.reject(new Error('broke')))).rejects.toThrow('broke');
    expect(window.getComputedStyle).toBe(original);
    element.remove();
  });
});
