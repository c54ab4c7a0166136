import { describe, expect, it } from 'vitest';
import { decodeSourceAttribute, encodeSourceAttribute } from './sourceAttribute';

describe('the source-attribute codec', () => {
  it.each([
    ['A --> B & C', 'A%20--%3E%20B%20%26%20C'],
    ['中文', '%E4%B8%AD%E6%96%87'],
    ["-_.!~*'()", "-_.!~*'()"],
    ['"<q>"', '%22%3Cq%3E%22'],
  ])('%j encodes to %j and back', (text, encoded) => {
    expect(encodeSourceAttribute(text)).toBe(encoded);
    expect(decodeSourceAttribute(encoded)).toBe(text);
  });

  it('writes a lone surrogate as U+FFFD instead of failing', () => {
    expect(encodeSourceAttribute('\uD83D')).toBe('%EF%BF%BD');
    expect(encodeSourceAttribute('a\uDE00b')).toBe('a%EF%BF%BDb');
  });

  it.each(['%zz', '%E4%B8', '100%'])('leaves %j unchanged when it does not decode', (value) => {
    expect(decodeSourceAttribute(value)).toBe(value);
  });
});
