// The object the shell injects into the top frame before the page's scripts run. This module is the
// only code of the interface that touches it.

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

interface ShellInternals {
  invoke(command: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  registerCallback(callback: (event: ShellEvent<unknown>) => void): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __QUILLBAY_INTERNALS__?: ShellInternals;
  }
}

export function shellInternals(): ShellInternals | undefined {
  return typeof window === 'undefined' ? undefined : window.__QUILLBAY_INTERNALS__;
}

/** True when the page runs inside the desktop shell, with its bridge present. */
export function isDesktopShell(): boolean {
  return shellInternals() !== undefined;
}
