// `\s` is exactly the set of whitespace characters the count leaves out (ASCII whitespace,
// U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF).
const WHITESPACE = /\s/g;

/** Characters of a text without whitespace, in UTF-16 code units (an astral character counts 2). */
export function countCharacters(text: string): number {
  return text.replace(WHITESPACE, '').length;
}
