import { describe, expect, it } from 'vitest';
import { watchWrappers } from './wrapperContent';

function capturedPage(count: number) {
  const article = document.createElement('article');
  article.innerHTML = Array.from({ length: count }, (_, i) => `<div data-quillbay-block="${i}"><p>block <b>${i}</b></p></div>`).join('');
  document.body.append(article);
  const watch = watchWrappers(article);
  watch.changed().forEach((wrapper, index) => watch.remember(wrapper, index, wrapper.innerHTML));
  const wrappers = Array.from(article.children);
  return { article, watch, wrappers };
}

describe('watchWrappers', () => {
  it.each([
    ['typed text', (w: Element) => (w.querySelector('b')!.firstChild as Text).appendData('!')],
    ['a new element', (w: Element) => w.querySelector('p')!.append(document.createElement('br'))],
    ['an attribute', (w: Element) => w.querySelector('b')!.setAttribute('class', 'x')],
    ['an attribute of the wrapper itself', (w: Element) => w.setAttribute('class', 'x')],
  ])('sees %s deep in a wrapper at once, without waiting for the observer', (_name, edit) => {
    const { watch, wrappers } = capturedPage(3);
    edit(wrappers[1]!);
    expect(watch.changed()).toEqual([wrappers[1]]);
    expect(wrappers.map((w) => watch.finding(w)?.index)).toEqual([0, undefined, 2]);
  });

  it('counts an added wrapper as changed until it is remembered, and forgets removed ones', () => {
    const { article, watch, wrappers } = capturedPage(2);
    const added = wrappers[0]!.cloneNode(true) as Element;
    article.append(added);
    wrappers[0]!.remove();
    expect(watch.changed()).toEqual([added]);
    expect(watch.holdsExactly(added, 0, '<p>other</p>')).toBe(false);
    expect(watch.holdsExactly(added, 0, added.innerHTML)).toBe(true);
    expect(watch.changed()).toEqual([]);
  });

  it('is one watch per page, so what the capture found serves the write-back', () => {
    const { article, watch, wrappers } = capturedPage(2);
    expect(watchWrappers(article)).toBe(watch);
    expect(watchWrappers(document.createElement('article'))).not.toBe(watch);
    expect(watchWrappers(article).finding(wrappers[1]!)).toEqual({ index: 1, html: wrappers[1]!.innerHTML });
    watch.disconnect();
    expect(watchWrappers(article)).not.toBe(watch);
  });

  it('keeps the findings of wrappers only the page changed, and still sees the user’s changes made before', () => {
    const { watch, wrappers } = capturedPage(3);
    (wrappers[0]!.querySelector('b')!.firstChild as Text).appendData('typed');
    watch.pageChange(() => {
      for (const wrapper of wrappers) wrapper.querySelector('b')!.classList.add('marked');
    });
    expect(watch.changed()).toEqual([wrappers[0]]);
    // Changes after it count again.
    wrappers[2]!.querySelector('p')!.append('typed');
    expect(watch.changed()).toEqual([wrappers[0], wrappers[2]]);
  });

  it('keeps the finding of a wrapper the render renumbers, under its new index', () => {
    const { watch, wrappers } = capturedPage(3);
    wrappers[1]!.setAttribute('data-quillbay-block', '4');
    wrappers[1]!.setAttribute('data-source-line', '9');
    wrappers[2]!.setAttribute('data-quillbay-block', 'x');
    expect(watch.changed()).toEqual([wrappers[2]]);
    expect(watch.finding(wrappers[1]!)).toEqual({ index: 4, html: wrappers[1]!.innerHTML });
  });
});
