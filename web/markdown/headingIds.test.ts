import { describe, expect, it } from 'vitest';
import { assignHeadingIds, headingSlug } from './headingIds';

describe('headingSlug', () => {
  it.each([
    ['Hello, World!', 0, 'hello-world'],
    ['snake_case', 0, 'snake-case'],
    ['第 1 章', 0, '第-1-章'],
    ['???', 2, 'section-2'],
    ['  Ünïcode Title  ', 0, 'ünïcode-title'],
    ['a <b>bold</b> word', 0, 'a-bold-word'],
    ['--x--', 0, 'x'],
    ['emoji 🎉 here', 0, 'emoji-here'],
    ['', 5, 'section-5'],
  ])('%j (%i) → %j', (text, index, slug) => {
    expect(headingSlug(text, index)).toBe(slug);
  });
});

describe('assignHeadingIds', () => {
  const idsOf = (html: string) => {
    const root = document.createElement('div');
    root.innerHTML = html;
    assignHeadingIds(root);
    return Array.from(root.querySelectorAll('h1,h2,h3,h4,h5,h6'), (heading) => heading.id);
  };

  it.each([
    ['repeats are numbered', '<h1>Intro</h1><h2>Intro</h2><h3>Intro</h3>', ['intro', 'intro-1', 'intro-2']],
    ['no further de-duplication', '<h1>Intro</h1><h2>Intro</h2><h2>Intro 1</h2>', ['intro', 'intro-1', 'intro-1']],
    ['numbered across levels and nesting', '<h2>A</h2><blockquote><h4>!!</h4></blockquote><h1>?</h1>', ['a', 'section-1', 'section-2']],
    ['an old id is replaced', '<h1 id="old">New</h1>', ['new']],
  ])('%s', (_name, html, ids) => {
    expect(idsOf(html)).toEqual(ids);
  });
});
