// The interface's one road to the machine: invoke, listen and unlisten, and local-file URLs.
export { isDesktopShell } from './internals';
export type { InvokeOptions, ShellEvent } from './internals';
export { invoke } from './invoke';
export { listen, type EventTarget, type UnlistenFn } from './event';
export { convertFileSrc } from './asset';
export {
  destroyWindow,
  isFullscreen,
  onCloseRequested,
  onDragDropEvent,
  setFullscreen,
  type DragDropEvent,
  type PhysicalPosition,
} from './window';
