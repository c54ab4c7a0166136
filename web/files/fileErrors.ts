/** A checked write found that another program changed the file; nothing was written. */
export class ExternalModificationError extends Error {
  constructor(
    readonly path: string,
    /** The text the file held when it was checked. */
    readonly diskContent: string,
  ) {
    super('文件已被外部修改');
    this.name = 'ExternalModificationError';
  }
}

export const UNDECODABLE_FILE_MESSAGE = '文件不是有效的 UTF-8 文本，直接保存会破坏其中无法识别的字节，请另存为新文件';

/**
 * A checked write found bytes on disk that are not valid UTF-8. The tab only holds them with
 * U+FFFD in their place, so writing its text back would destroy them; nothing was written.
 */
export class UndecodableFileError extends Error {
  constructor(readonly path: string) {
    super(UNDECODABLE_FILE_MESSAGE);
    this.name = 'UndecodableFileError';
  }
}

/** The message of a failure, whether an error or a thrown value. */
export function messageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
