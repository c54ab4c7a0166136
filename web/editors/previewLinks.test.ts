import { describe, expect, it } from 'vitest';
import { linkAction } from './previewLinks';

describe('linkAction', () => {
  it.each([
    ['#intro', false, { kind: 'heading', id: 'intro' }],
    ['#%E7%AC%AC-1-%E7%AB%A0', true, { kind: 'heading', id: '第-1-章' }],
    ['#%zz', false, { kind: 'nothing' }],
    ['https://example.com', true, { kind: 'opener', url: 'https://example.com' }],
    ['notes/other.md', true, { kind: 'opener', url: 'notes/other.md' }],
    ['HTTPS://example.com', false, { kind: 'window', url: 'HTTPS://example.com' }],
    ['mailto:a@b.c', false, { kind: 'window', url: 'mailto:a@b.c' }],
    ['tel:123', false, { kind: 'nothing' }],
    ['notes/other.md', false, { kind: 'nothing' }],
  ])('%j (shell: %s)', (href, shell, action) => {
    expect(linkAction(href, shell)).toEqual(action);
  });
});
