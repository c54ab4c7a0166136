/**
 * A runner that starts each piece of work only after the previous one has settled (failed or not),
 * so the work happens in the order of the calls even when nobody awaits it.
 */
export function inCallOrder(): <T>(work: () => Promise<T>) => Promise<T> {
  let previous: Promise<unknown> = Promise.resolve();
  return <T>(work: () => Promise<T>) => {
    const result = previous.then(work);
    previous = result.catch(() => undefined);
    return result;
  };
}
