import { describe, expect, it } from 'vitest';
import { copyNeeds, withListedStyles } from './pictureStyles';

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

describe('copyNeeds', () => {
  const element = (tagName: string, values: Record<string, string>, parent: Record<string, string> = {}) => ({
    tagName,
    value: (name: string) => values[name] ?? '',
    parentValue: (name: string) => parent[name] ?? '',
  });

  it.each([
    ['an inherited value the parent has', 'color', element('SPAN', { color: 'red' }, { color: 'red' }), false],
    ['an inherited value of its own', 'color', element('SPAN', { color: 'red' }, { color: 'blue' }), true],
    ["an inherited value the browser's stylesheet sets on the element", 'font-family', element('CODE', { 'font-family': 'a' }, { 'font-family': 'a' }), true],
    ['an initial value never set by the browser', 'position', element('P', { position: 'static' }), false],
    ['a value other than the initial one', 'position', element('P', { position: 'relative' }), true],
    ['the initial value of a property the browser sets', 'display', element('SPAN', { display: 'inline' }), true],
    ['an initial value on an element the browser styles', 'max-width', element('IMG', { 'max-width': 'none' }), true],
    ['the width of a border not drawn', 'border-top-width', element('TD', { 'border-top-width': '3px', 'border-top-style': 'none' }), false],
    ['the colour of a border drawn', 'border-left-color', element('TD', { 'border-left-color': 'red', 'border-left-style': 'solid' }), true],
  ])('%s: %s', (_case, name, context, needed) => {
    expect(copyNeeds(name, context)).toBe(needed);
  });
});
