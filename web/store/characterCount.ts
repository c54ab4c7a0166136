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
export function countCharacters(text: string, start = 0, end = text.length): number {
  let count = 0;
  for (let index = start; index < end; index++) if (!isWhitespace(text.charCodeAt(index))) count++;
  return count;
}

// The two searches below compare slices, never single code units: the engine compares two slices
// of a flat string natively (a memory comparison, no copy), so finding where an edit lies in 5 MB
// costs a fraction of a millisecond where a loop over its code units costs tens. Halving keeps the
// code units compared in all to about the length searched.

/** The length of the longest common beginning of `a` and `b`. */
export function commonPrefixLength(a: string, b: string): number {
  let low = 0; // a and b agree before `low`
  let high = Math.min(a.length, b.length); // and the answer is at most `high`
  while (low < high) {
    const middle = low + Math.ceil((high - low) / 2);
    if (a.slice(low, middle) === b.slice(low, middle)) low = middle;
    else high = middle - 1;
  }
  return low;
}

/** The length of the longest common ending of `a` and `b` that takes at most `limit` code units. */
export function commonSuffixLength(a: string, b: string, limit: number): number {
  let low = 0;
  let high = Math.min(a.length, b.length, limit);
  while (low < high) {
    const middle = low + Math.ceil((high - low) / 2);
    if (a.slice(a.length - middle, a.length - low) === b.slice(b.length - middle, b.length - low)) low = middle;
    else high = middle - 1;
  }
  return low;
}

/**
 * The count of `after`, given `count`, the count of `before`: only the part that differs between
 * the two is counted, which for a keystroke is a code unit or two. Equal at every step to counting
 * `after` whole; a text replaced whole is counted whole.
 */
export function recountCharacters(count: number, before: string, after: string): number {
  if (before === after) return count;
  const prefix = commonPrefixLength(before, after);
  const suffix = commonSuffixLength(before, after, Math.min(before.length, after.length) - prefix);
  return (
    count - countCharacters(before, prefix, before.length - suffix) + countCharacters(after, prefix, after.length - suffix)
  );
}
