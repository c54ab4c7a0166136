// What the page last saw of each document file: the text it read or wrote, the stamp the file had
// then, and the SHA-256 of that text once a checked write has needed it. Every entry is about one
// exact text, so it can never answer for another: a tab whose known disk text is not the recorded
// one simply finds no record and reads the file.
import { digestOfDocument } from './documentText';
import { sameStamp, type FileStamp } from './fileStamp';

interface DiskRecord {
  text: string;
  /** Taken before the text was read, or answered by the write of it; null when it could not be taken. */
  stamp: FileStamp | null;
  digest?: Promise<string>;
}

/** By path as the caller spelled it, like the write queue. */
const records = new Map<string, DiskRecord>();

/** The file at `path` held `text` when it had `stamp`; `digest`, when known, is the text's SHA-256. */
export function recordDiskText(path: string, text: string, stamp: FileStamp | null, digest?: Promise<string>): void {
  const record: DiskRecord = { text, stamp };
  if (digest) keepDigest(record, digest);
  records.set(path, record);
}

// A failed digest is not kept: the next write that needs it tries again.
function keepDigest(record: DiskRecord, digest: Promise<string>): Promise<string> {
  record.digest = digest;
  digest.catch(() => {
    if (record.digest === digest) record.digest = undefined;
  });
  return digest;
}

/**
 * Whether the file still has the stamp it had when it held `text`: then it holds `text` still, and
 * need not be read. False without such a record, or when its stamp was not taken.
 */
export function isUnchangedSince(path: string, text: string, stamp: FileStamp): boolean {
  const record = records.get(path);
  return record !== undefined && record.stamp !== null && record.text === text && sameStamp(record.stamp, stamp);
}

/**
 * The SHA-256 of `text` as written to `path`, computed once for as long as it is the path's known
 * text: every checked write against the same known text reuses it.
 */
export function digestOfKnownText(path: string, text: string): Promise<string> {
  let record = records.get(path);
  if (record?.text !== text) {
    record = { text, stamp: null };
    records.set(path, record);
  }
  return record.digest ?? keepDigest(record, digestOfDocument(text));
}

/** Drops the records of every path not in `kept`, so that closed documents' texts are let go. */
export function forgetDiskRecordsExcept(kept: ReadonlySet<string>): void {
  for (const path of records.keys()) if (!kept.has(path)) records.delete(path);
}
