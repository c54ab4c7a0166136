import { describe, expect, it } from 'vitest';
import { PageChanges } from './pageChanges';

function capturedPage(count: number) {
  const article = document.createElement('article');
  article.innerHTML = Array.from({ length: count }, (_, i) => `<div data-quillbay-block="${i}"><p>block <b>${i}</b></p></div>`).join('');
  document.body.append(article);
  const changes = new PageChanges(article);
  for (const wrapper of changes.changed()) changes.captured(wrapper);
  const wrappers = Array.from(article.children);
  return { article, changes, wrappers };
}

describe('PageChanges', () => {
  it.each([
    ['typed text', (w: Element) => (w.querySelector('b')!.firstChild as Text).appendData('!')],
    ['a new element', (w: Element) => w.querySelector('p')!.append(document.createElement('br'))],
    ['an attribute', (w: Element) => w.querySelector('b')!.setAttribute('class', 'x')],
    ['an attribute of the wrapper itself', (w: Element) => w.setAttribute('data-source-line', '9')],
  ])('sees %s deep in a wrapper at once, without waiting for the observer', (_name, edit) => {
    const { changes, wrappers } = capturedPage(3);
    edit(wrappers[1]!);
    expect(changes.changed()).toEqual([wrappers[1]]);
    changes.update();
    expect(wrappers.map((w) => changes.isUnchanged(w))).toEqual([true, false, true]);
  });

  it('counts an added wrapper as changed until it is captured, and forgets removed ones', () => {
    const { article, changes, wrappers } = capturedPage(2);
    const added = wrappers[0]!.cloneNode(true) as Element;
    article.append(added);
    wrappers[0]!.remove();
    expect(changes.changed()).toEqual([added]);
    changes.captured(added);
    expect(changes.changed()).toEqual([]);
  });
});
