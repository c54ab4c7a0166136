import { shellInternals, type InvokeOptions } from './internals';

/**
 * Calls a shell command. `args` is a JSON object of named arguments, or raw bytes for the commands
 * that take a body (file writes), with their arguments in `options.headers`.
 * Rejects with the shell's failure text, always a plain string.
 */
export async function invoke<T = unknown>(
  command: string,
  args?: Record<string, unknown> | Uint8Array | ArrayBuffer,
  options?: InvokeOptions,
): Promise<T> {
  const internals = shellInternals();
  if (!internals) throw 'desktop bridge is not available';
  try {
    return (await internals.invoke(command, args, options)) as T;
  } catch (error) {
    throw typeof error === 'string' ? error : String(error instanceof Error ? error.message : error);
  }
}
