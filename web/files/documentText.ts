// Document text on disk: UTF-8, read whole and written whole, line endings untouched.

export interface DecodedDocument {
  /** The text, with a leading byte-order mark dropped and invalid sequences as U+FFFD. */
  text: string;
  /** False when the bytes were not valid UTF-8, so `text` does not give them back. */
  validUtf8: boolean;
}

const strict = new TextDecoder('utf-8', { fatal: true });
const lenient = new TextDecoder('utf-8');
const encoder = new TextEncoder();

export function decodeDocument(bytes: Uint8Array): DecodedDocument {
  try {
    return { text: strict.decode(bytes), validUtf8: true };
  } catch {
    return { text: lenient.decode(bytes), validUtf8: false };
  }
}

/** UTF-8 without a byte-order mark. */
export function encodeDocument(text: string): Uint8Array<ArrayBuffer> {
  return encoder.encode(text);
}

/** The SHA-256 of the text's bytes on disk, as lower-case hex: what the writer compares a file with. */
export function digestOfDocument(text: string): Promise<string> {
  return digestOfBytes(encodeDocument(text));
}

/** The SHA-256 of bytes already encoded, as lower-case hex. */
export async function digestOfBytes(bytes: Uint8Array<ArrayBuffer>): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}
