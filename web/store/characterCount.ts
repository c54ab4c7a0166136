// The whitespace the count leaves out is exactly `\s`: ASCII whitespace, U+00A0, U+1680,
// U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF. It is tested code unit by code
// unit rather than with a replacement, which would copy the whole text: the count runs on every
// keystroke, and a 5 MB document made that copy cost more than the rest of the keystroke.
function isWhitespace(code: number): boolean {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0xa0) return false;
  return (
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/** Characters of a text without whitespace, in UTF-16 code units (an astral character counts 2). */
export function countCharacters(text: string): number {
  let count = 0;
  for (let index = 0; index < text.length; index++) if (!isWhitespace(text.charCodeAt(index))) count++;
  return count;
}
