import { expect, it } from 'vitest';
import { normalizeLineBreaks } from './lineBreaks';

it('reads CR LF and lone CR as LF, and leaves other text alone', () => {
  expect(normalizeLineBreaks('a\r\nb\rc\n\r\nd')).toBe('a\nb\nc\n\nd');
  const plain = 'a\nb';
  expect(normalizeLineBreaks(plain)).toBe(plain);
});
