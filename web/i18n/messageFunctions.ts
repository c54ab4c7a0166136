import type { MessageContext, MessageFunction } from 'vue-i18n';

/** A message table whose texts are message functions, keyed as the table is. */
export type MessageFunctionTable<T> = { [K in keyof T]: T[K] extends string ? MessageFunction : MessageFunctionTable<T[K]> };

type Piece = string | { named: string };

/** A value as a placeholder shows it: as text, and nothing for a missing one. */
const shown = (value: unknown): string => (value === undefined || value === null ? '' : String(value));

const NAMED_PLACEHOLDER = /\{([A-Za-z_]\w*)\}/g;
// What the message syntax gives a meaning of its own besides named placeholders: linked messages,
// plural forms, literal and list placeholders.
const OTHER_SYNTAX = /[{}@|]/;

/**
 * The message function of a text, as the page's message service runs it: literal text and named
 * placeholders such as "{count}". The service then needs no message compiler at run time. A text
 * that uses any other part of the message syntax is refused rather than shown differently.
 */
export function messageFunction(text: string): MessageFunction {
  const pieces: Piece[] = [];
  let end = 0;
  for (const match of text.matchAll(NAMED_PLACEHOLDER)) {
    pieces.push(text.slice(end, match.index), { named: match[1]! });
    end = match.index + match[0].length;
  }
  pieces.push(text.slice(end));
  if (pieces.some((piece) => typeof piece === 'string' && OTHER_SYNTAX.test(piece))) {
    throw new Error(`the message "${text}" uses message syntax other than named placeholders`);
  }
  const render = ({ named }: MessageContext) =>
    pieces.map((piece) => (typeof piece === 'string' ? piece : shown(named(piece.named)))).join('');
  return render as MessageFunction;
}

/** Every text of a table turned into its message function (a new function for every text). */
export function messageFunctionTable<T extends object>(table: T): MessageFunctionTable<T> {
  return Object.fromEntries(
    Object.entries(table).map(([key, value]) => [
      key,
      typeof value === 'string' ? messageFunction(value) : messageFunctionTable(value as object),
    ]),
  ) as MessageFunctionTable<T>;
}
