import { messageOf } from '../files/fileErrors';

/** The text a user sees when a part of the interface could not be loaded: "导出对话框加载失败：…". */
export function loadFailureText(what: string, reason: unknown): string {
  return `${what}加载失败：${messageOf(reason)}`;
}

/**
 * Runs a dynamic import (or any first-use load) and turns its failure into an error whose message
 * is the text above, so a caller can show it as it is. Nothing is cached here: a later call tries
 * again.
 */
export async function loadLazily<T>(what: string, load: () => Promise<T>): Promise<T> {
  try {
    return await load();
  } catch (reason) {
    throw new Error(loadFailureText(what, reason), { cause: reason });
  }
}
