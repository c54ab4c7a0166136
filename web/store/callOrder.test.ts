import { describe, expect, it } from 'vitest';
import { inCallOrder } from './callOrder';

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('work in call order', () => {
  it('starts each piece after the previous one settled, failed ones included, and answers each its own result', async () => {
    const run = inCallOrder();
    const started: string[] = [];
    const first = deferred<string>();
    const second = deferred<string>();

    const a = run(() => (started.push('a'), first.promise));
    const b = run(() => (started.push('b'), second.promise));
    const c = run(async () => (started.push('c'), 'c'));
    await tick();
    expect(started).toEqual(['a']);

    first.reject('a failed');
    await expect(a).rejects.toBe('a failed');
    await tick();
    expect(started).toEqual(['a', 'b']);

    second.resolve('b');
    await expect(Promise.all([b, c])).resolves.toEqual(['b', 'c']);
    expect(started).toEqual(['a', 'b', 'c']);
  });

  it('a piece that throws at once rejects its own call only', async () => {
    const run = inCallOrder();
    const failing = run(() => {
      throw new Error('at once');
    });
    await expect(failing).rejects.toThrow('at once');
    await expect(run(async () => 'next')).resolves.toBe('next');
  });
});
