import type { SaveState } from '../files/useSaving';

/** What the save indicator looks at, all of the active tab. */
export interface SaveIndicatorInput {
  hasFile: boolean;
  /** The tab's text differs from the text known to be on disk. */
  dirty: boolean;
  saveState: SaveState;
  /** An external change of the tab's file waits for the user's decision. */
  conflictWaiting: boolean;
}

export type SaveIndicatorMessageKey = 'editor.unsaved' | 'editor.diskSaving' | 'editor.diskSaved' | 'editor.diskFailed';

export interface SaveIndicator {
  /** Also the indicator's class, which colours its dot. */
  state: SaveState;
  text: string;
}

const CONFLICT_WAITING_TEXT = '等待处理外部修改';

const messageKeyOf: Record<Exclude<SaveState, 'idle'>, SaveIndicatorMessageKey> = {
  saving: 'editor.diskSaving',
  saved: 'editor.diskSaved',
  error: 'editor.diskFailed',
};

/**
 * The top bar's save indicator. A tab without a file is "idle"; a failed save shows until the next
 * one starts; an unsaved text reads as "saving" because the autosave will write it; and a file-backed
 * tab that nothing has saved yet (just opened) reads as "saved". A waiting external change replaces
 * only the text.
 */
export function saveIndicator(
  input: SaveIndicatorInput,
  translate: (key: SaveIndicatorMessageKey) => string,
): SaveIndicator {
  let state: SaveState;
  if (!input.hasFile) state = 'idle';
  else if (input.saveState === 'error') state = 'error';
  else if (input.dirty || input.saveState === 'saving') state = 'saving';
  else state = 'saved';

  let text: string;
  if (input.conflictWaiting) text = CONFLICT_WAITING_TEXT;
  else if (state === 'idle') text = translate('editor.unsaved');
  else text = translate(messageKeyOf[state]);
  return { state, text };
}
