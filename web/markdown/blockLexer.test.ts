import { describe, expect, it } from 'vitest';
import { normalizeLineBreaks } from './lineBreaks';
import { lexInWindows, lexTopLevel, lexTopLevelAfresh } from './blockLexer';
import { BLOCK_FRAGMENTS, randomSource, randomText } from './fuzzText';

// A fuzz table is CPU-bound: allow for a loaded machine.
const FUZZ_TIMEOUT_MS = 120_000;

const shape = (lex: { tokens: { type: string; raw: string }[]; offsets: number[] }) => ({
  tokens: lex.tokens.map((token) => [token.type, token.raw]),
  offsets: lex.offsets,
});

describe('top-level lexing', () => {
  it('counts offsets by the raw lengths, covering the whole text, for a last line of white space too', () => {
    for (const text of ['# A\n ', '# A\n\t', 'para\n\n \t', '']) {
      const lex = lexTopLevelAfresh(text);
      expect(lex.offsets.at(-1)).toBe(text.length);
      expect(lex.offsets).toHaveLength(lex.tokens.length + 1);
    }
  });

  it('window by window gives exactly the tokens of one lex, over seeded random texts', () => {
    const random = randomSource(31);
    for (let round = 0; round < 600; round++) {
      const text = normalizeLineBreaks(Array.from({ length: 12 }, () => randomText(random, 6)).join(random() < 0.5 ? '\n\n' : '\n'));
      const whole = shape(lexTopLevelAfresh(text));
      for (const windowChars of [1, 16, 90]) expect(shape(lexInWindows(text, windowChars)), JSON.stringify(text)).toEqual(whole);
    }
  }, FUZZ_TIMEOUT_MS);

  it('after an edit gives exactly the tokens of a full lex, over seeded random edits', () => {
    const random = randomSource(99);
    const pick = () => BLOCK_FRAGMENTS[Math.floor(random() * BLOCK_FRAGMENTS.length)]!;
    for (let round = 0; round < 400; round++) {
      let text = normalizeLineBreaks(Array.from({ length: 30 }, () => randomText(random, 6)).join('\n\n'));
      lexTopLevel(text);
      for (let edit = 0; edit < 12; edit++) {
        const at = Math.floor(random() * (text.length + 1));
        const removed = random() < 0.4 ? Math.floor(random() * 12) : 0;
        const kind = random();
        const inserted = kind < 0.3 ? 'a' : kind < 0.5 ? '\n' : kind < 0.6 ? '\n\n' : kind < 0.8 ? `\n${pick()}\n` : pick();
        text = text.slice(0, at) + inserted + text.slice(at + removed);
        const incremental = lexTopLevel(text);
        expect(shape(incremental), JSON.stringify(text)).toEqual(shape(lexTopLevelAfresh(text)));
      }
    }
  }, FUZZ_TIMEOUT_MS);
});
