import { invoke } from './invoke';
import { shellInternals, type ShellEvent } from './internals';

export type EventTarget =
  | { kind: 'Any' }
  | { kind: 'Window'; label: string }
  | { kind: 'Webview'; label: string };

export type UnlistenFn = () => Promise<void>;

/** The framework's own events. */
export const CLOSE_REQUESTED = 'quillbay://close-requested';
export const DRAG_ENTER = 'quillbay://drag-enter';
export const DRAG_OVER = 'quillbay://drag-over';
export const DRAG_DROP = 'quillbay://drag-drop';
export const DRAG_LEAVE = 'quillbay://drag-leave';

/**
 * Registers `handler` for `event` with the shell; the answer removes the listener again.
 * The listener lives until then or until the page goes away.
 */
export async function listen<T>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
  target: EventTarget = { kind: 'Any' },
): Promise<UnlistenFn> {
  const internals = shellInternals();
  if (!internals) throw 'desktop bridge is not available';
  const callback = internals.registerCallback(handler as (event: ShellEvent<unknown>) => void);
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', { event, target, handler: callback });
  } catch (error) {
    internals.unregisterCallback(callback);
    throw error;
  }
  let removed = false;
  return async () => {
    if (removed) return;
    removed = true;
    internals.unregisterCallback(callback);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}
