import { describe, expect, it } from 'vitest';
import { linkAction, type LinkClick } from './links';

const click = (href: string | null, editable: boolean, keys: Partial<Pick<LinkClick, 'alt' | 'command'>> = {}): LinkClick => ({
  href,
  editable,
  alt: false,
  command: false,
  ...keys,
});

describe('linkAction', () => {
  it.each([
    ['no address: the browser default', click(null, false), { kind: 'default' }],
    ['an empty address: the browser default', click('', true), { kind: 'default' }],
    ['read-only, in-page', click('#intro', false), { kind: 'heading', id: 'intro' }],
    ['read-only, percent-encoded in-page', click('#%E7%AC%AC-1-%E7%AB%A0', false), { kind: 'heading', id: '第-1-章' }],
    ['read-only, undecodable in-page: scrolls nowhere', click('#%zz', false), { kind: 'caret' }],
    ['read-only, web address', click('https://example.com', false), { kind: 'open', url: 'https://example.com' }],
    ['read-only, relative path: to the opener, which refuses it', click('notes/a.md', false), { kind: 'open', url: 'notes/a.md' }],
    ['editable: only the caret', click('#intro', true), { kind: 'caret' }],
    ['editable with Ctrl or Meta: as read-only', click('#intro', true, { command: true }), { kind: 'heading', id: 'intro' }],
    ['editable with Ctrl, web address', click('https://example.com', true, { command: true }), { kind: 'open', url: 'https://example.com' }],
    ['editable with Alt: edit the address', click('https://example.com', true, { alt: true }), { kind: 'editAddress' }],
    ['read-only with Alt: as a plain click', click('#a', false, { alt: true }), { kind: 'heading', id: 'a' }],
  ])('%s', (_name, input, action) => {
    expect(linkAction(input)).toEqual(action);
  });
});
