// Seeded random Markdown for the block tests: fragments that exercise the block boundaries.
export function randomSource(seed: number): () => number {
  let state = seed % 2147483647 || 1;
  return () => (state = (state * 16807) % 2147483647) / 2147483647;
}

export const BLOCK_FRAGMENTS = [
  'text', 'more words', '', '', ' ', '\t', '# heading', 'Title', '===', '---', '- item', '  continued', '1. one',
  '> quote', '> # quoted', '```', '```mermaid', '~~~', '    code', '<div>', '</div>', '<pre>', '</pre>',
  '<textarea>', '<!-- note', '-->', '| a | b |', '| - | - |', '[a]: /x', '[A]:  <x y> "t"', '[a]: /again',
  'see [a]', '$$', '$$x$$', '$$ a', 'b $$', '$x$', '==m==', '\tindented', 'x', '  - sub', '* star', '2) two',
  '> - quoted item', '***', '<?php', '?>', '<![CDATA[', ']]>', '<script>', '</script>', '<!DOCTYPE x>', '-->',
];

/** A text of up to `maxLines` random fragments, with LF, CR LF or lone CR line breaks. */
export function randomText(random: () => number, maxLines = 14): string {
  const lines = Array.from({ length: 1 + Math.floor(random() * maxLines) }, () => BLOCK_FRAGMENTS[Math.floor(random() * BLOCK_FRAGMENTS.length)]!);
  const breakKind = random();
  let text = lines.join(breakKind < 0.7 ? '\n' : breakKind < 0.85 ? '\r\n' : '\r');
  if (random() < 0.3) text += random() < 0.5 ? '\n ' : '\n\t';
  return text;
}
