// The schema migrations as the native shell registers them, read from its source, so the tests run
// against the very texts that the program applies (one copy of them, byte for byte).
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export interface SchemaMigration {
  version: number;
  description: string;
  sql: string;
}

const source = join(dirname(fileURLToPath(import.meta.url)), '../../src/lib/migrations.cpp');

const ESCAPES: Record<string, string> = { n: '\n', t: '\t', '\\': '\\', '"': '"', "'": "'" };

/** The text of one C++ string literal's body; an escape that is not plainly known fails loudly. */
function unescapeLiteral(body: string): string {
  return body.replace(/\\(.)/g, (_whole, escaped: string) => {
    const text = ESCAPES[escaped];
    if (text === undefined) throw new Error(`unexpected escape \\${escaped} in ${source}`);
    return text;
  });
}

const LITERAL = /"((?:[^"\\\n]|\\.)*)"/g;
const MIGRATION =
  /\.version\s*=\s*(\d+)\s*,\s*\.description\s*=\s*"([^"]*)"\s*,\s*\.sql\s*=\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+),/g;

export function schemaMigrations(): SchemaMigration[] {
  const text = readFileSync(source, 'utf8');
  const found = [...text.matchAll(MIGRATION)].map(([, version, description, literals]) => ({
    version: Number(version),
    description: description!,
    sql: [...literals!.matchAll(LITERAL)].map(([, body]) => unescapeLiteral(body!)).join(''),
  }));
  if (found.length === 0) throw new Error(`no migrations found in ${source}`);
  return found;
}
