// A file's stamp, as the shell's `file_stamp` answers it and a write reports it: what tells the
// poller whether a file may have changed since its text was last read or written, without reading it.

export interface FileStamp {
  /** Device, inode and the two times are decimal texts: they may exceed a number's exact range. */
  device: string;
  inode: string;
  size: number;
  /** Modification time, nanoseconds since the epoch. */
  modifiedNs: string;
  /** Status-change time, nanoseconds since the epoch. */
  changedNs: string;
}

function isStampField(value: unknown): value is string {
  return typeof value === 'string' && /^\d+$/.test(value);
}

/** The stamp in an answer of the shell, or null when the answer is not one. */
export function stampOf(answer: unknown): FileStamp | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { device, inode, size, modifiedNs, changedNs } = answer as Record<string, unknown>;
  if (![device, inode, modifiedNs, changedNs].every(isStampField)) return null;
  if (typeof size !== 'number' || !Number.isSafeInteger(size) || size < 0) return null;
  return { device, inode, size, modifiedNs, changedNs } as FileStamp;
}

export function sameStamp(a: FileStamp, b: FileStamp): boolean {
  return (
    a.device === b.device &&
    a.inode === b.inode &&
    a.size === b.size &&
    a.modifiedNs === b.modifiedNs &&
    a.changedNs === b.changedNs
  );
}

/** The last nine digits are the fraction of the second. */
function isWholeSecond(nanoseconds: string): boolean {
  return /^0+$/.test(nanoseconds.slice(-9));
}

/**
 * Whether an unchanged stamp says the file is unchanged. On a file system that keeps whole seconds
 * (both times without a fraction), a same-size rewrite within the second leaves the stamp as it was.
 */
export function isFineGrained(stamp: FileStamp): boolean {
  return !(isWholeSecond(stamp.modifiedNs) && isWholeSecond(stamp.changedNs));
}
