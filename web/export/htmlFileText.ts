// The text of an HTML file as a browser would read it: by its byte-order mark, else by the
// character set a `meta` element declares in the first 1024 bytes, else as UTF-8.
import { decodeDocument } from '../files/documentText';

const PRESCAN_BYTES = 1024;

function byteOrderMarkEncoding(bytes: Uint8Array): string | undefined {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return 'utf-8';
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return 'utf-16le';
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return 'utf-16be';
  return undefined;
}

/** The encoding's name when the label is one the decoder knows, as a page prescan would use it. */
function knownEncoding(label: string): string | undefined {
  let encoding: string;
  try {
    encoding = new TextDecoder(label.trim()).encoding;
  } catch {
    return label.trim().toLowerCase() === 'x-user-defined' ? 'windows-1252' : undefined;
  }
  // A declaration read from ASCII-compatible bytes cannot mean UTF-16.
  return encoding.startsWith('utf-16') ? 'utf-8' : encoding;
}

const ATTRIBUTE = /([^\s=/>]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]*)))?/g;
const CHARSET_IN_CONTENT = /charset\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s;"']+))/i;

function attributesOf(tag: string): Map<string, string> {
  const attributes = new Map<string, string>();
  for (const [, name, double, single, bare] of tag.matchAll(ATTRIBUTE)) {
    const key = name!.toLowerCase();
    if (!attributes.has(key)) attributes.set(key, double ?? single ?? bare ?? '');
  }
  return attributes;
}

/** The first character set that a `meta` element of the first 1024 bytes declares and the decoder knows. */
function declaredEncoding(bytes: Uint8Array): string | undefined {
  const head = String.fromCharCode(...bytes.subarray(0, PRESCAN_BYTES)).replace(/<!--[\s\S]*?(-->|$)/g, '');
  for (const [, tag] of head.matchAll(/<meta(?=[\s/])([^>]*)>/gi)) {
    const attributes = attributesOf(tag!);
    let label = attributes.get('charset');
    if (label === undefined && attributes.get('http-equiv')?.toLowerCase() === 'content-type') {
      const found = CHARSET_IN_CONTENT.exec(attributes.get('content') ?? '');
      label = found?.[1] ?? found?.[2] ?? found?.[3];
    }
    const encoding = label ? knownEncoding(label) : undefined;
    if (encoding) return encoding;
  }
  return undefined;
}

/** The file's text; undecodable bytes become U+FFFD. */
export function decodeHtmlFile(bytes: Uint8Array): string {
  const encoding = byteOrderMarkEncoding(bytes) ?? declaredEncoding(bytes);
  if (encoding === undefined || encoding === 'utf-8') return decodeDocument(bytes).text;
  return new TextDecoder(encoding).decode(bytes);
}
