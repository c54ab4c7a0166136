import { invoke } from './invoke';
import { CLOSE_REQUESTED, DRAG_DROP, DRAG_ENTER, DRAG_LEAVE, DRAG_OVER, listen, type UnlistenFn } from './event';

const MAIN = 'main';

export function isFullscreen(): Promise<boolean> {
  return invoke<boolean>('plugin:window|is_fullscreen', { label: MAIN });
}

export function setFullscreen(value: boolean): Promise<void> {
  return invoke('plugin:window|set_fullscreen', { label: MAIN, value });
}

/** Destroys the window at once, without a close request. */
export function destroyWindow(): Promise<void> {
  return invoke('plugin:window|destroy', { label: MAIN });
}

/** While this listener exists, a close of the window by the user is held back and handed to it. */
export function onCloseRequested(handler: () => void): Promise<UnlistenFn> {
  return listen(CLOSE_REQUESTED, () => handler(), { kind: 'Window', label: MAIN });
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface DragDropEvent {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths?: string[];
  position?: PhysicalPosition;
}

interface DragPayload {
  paths?: string[];
  position?: PhysicalPosition;
}

/** The web view's four drag events, presented to one handler as one record. */
export async function onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<UnlistenFn> {
  const target = { kind: 'Webview', label: MAIN } as const;
  const kinds = [
    [DRAG_ENTER, 'enter'],
    [DRAG_OVER, 'over'],
    [DRAG_DROP, 'drop'],
    [DRAG_LEAVE, 'leave'],
  ] as const;
  const removers: UnlistenFn[] = [];
  try {
    for (const [name, type] of kinds) {
      removers.push(
        await listen<DragPayload | null>(
          name,
          ({ payload }) => {
            const record: DragDropEvent = { type };
            if (type === 'enter' || type === 'drop') record.paths = payload?.paths ?? [];
            if (type !== 'leave' && payload?.position) record.position = payload.position;
            handler(record);
          },
          target,
        ),
      );
    }
  } catch (error) {
    await Promise.allSettled(removers.map((remove) => remove()));
    throw error;
  }
  return async () => {
    await Promise.allSettled(removers.map((remove) => remove()));
  };
}
