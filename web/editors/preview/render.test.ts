import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RenderedBlock } from '../../markdown/blocks';
import { PreviewRenderer, RENDER_DELAY_MS, type BlocksResult, type PreviewRenderHost } from './render';

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

/** One block per paragraph, lines counted: enough of `renderBlocks` for the bookkeeping. */
function blocksOf(text: string): RenderedBlock[] {
  let line = 0;
  return (text.replace(/\r\n?/g, '\n').match(/[^\n]+\n*|\n+/g) ?? []).map((source, index) => {
    const endLine = line + (source.match(/\n/g)?.length ?? 0);
    const block = { index, source, line, endLine, html: `<p>${source.trim()}</p>` };
    line = endLine;
    return block;
  });
}

/** A page double whose `renderBlocks` is held until the test lets it go. */
function fakeHost(initial: string) {
  const state = { content: initial, filePath: null as string | null, pageGone: false, settling: null as Deferred<void> | null };
  const renders: { text: string; filePath: string | null; previous: RenderedBlock[]; call: Deferred<BlocksResult> }[] = [];
  const log: string[] = [];
  const emitted: [string, boolean][] = [];
  const host: PreviewRenderHost = {
    content: () => state.content,
    filePath: () => state.filePath,
    renderBlocks(text, filePath, previous) {
      const call = deferred<BlocksResult>();
      renders.push({ text, filePath, previous, call });
      return call.promise;
    },
    showPage(result) {
      if (state.pageGone) return false;
      log.push(`show ${result.blocks.map((block) => block.source.trim()).join('|')}`);
      return true;
    },
    captureBlocks: () => void log.push('capture'),
    settle: () => state.settling?.promise ?? Promise.resolve(),
    rendered: () => void log.push('rendered'),
    emit: (text, coalesce) => void emitted.push([text, coalesce]),
  };
  /** Lets the newest renderBlocks call finish. */
  async function finishRender(): Promise<void> {
    const render = renders.at(-1)!;
    render.call.resolve({ blocks: blocksOf(render.text) });
    await flush();
  }
  return { state, host, renders, log, emitted, finishRender };
}

/** Lets every settled promise run its continuations (the timers are fake). */
async function flush(): Promise<void> {
  for (let round = 0; round < 20; round++) await Promise.resolve();
}

beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }));
afterEach(() => vi.useRealTimers());

/** A renderer that has shown `text` at mount. */
async function mounted(text: string) {
  const fake = fakeHost(text);
  const renderer = new PreviewRenderer(fake.host);
  const first = renderer.render();
  await fake.finishRender();
  await first;
  fake.log.length = 0;
  return { ...fake, renderer };
}

function change(fake: Awaited<ReturnType<typeof mounted>>, content: string, filePath = fake.state.filePath): void {
  const pathChanged = filePath !== fake.state.filePath;
  fake.state.content = content;
  fake.state.filePath = filePath;
  fake.renderer.changed(pathChanged);
}

describe('rendering', () => {
  it('renders at mount in the order page, capture, rendered', async () => {
    const fake = fakeHost('a\n\nb\n');
    const done = new PreviewRenderer(fake.host).render();
    expect(fake.renders.map((r) => [r.text, r.previous])).toEqual([['a\n\nb\n', []]]);
    await fake.finishRender();
    await done;
    expect(fake.log).toEqual(['show a|b', 'capture', 'rendered']);
  });

  it('renders 100 ms after the last of several changes, once, with the newest text', async () => {
    const fake = await mounted('a\n');
    change(fake, 'ab\n');
    vi.advanceTimersByTime(RENDER_DELAY_MS - 1);
    change(fake, 'abc\n');
    vi.advanceTimersByTime(RENDER_DELAY_MS - 1);
    expect(fake.renders).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(fake.renders.map((r) => r.text)).toEqual(['a\n', 'abc\n']);
    expect(fake.renders[1]!.previous.map((block) => block.source)).toEqual(['a\n']); // the cache
  });

  it('drops a render that a change overtakes while it waits for its blocks, at once and not only when the next starts', async () => {
    const fake = await mounted('a\n');
    change(fake, 'b\n');
    vi.advanceTimersByTime(RENDER_DELAY_MS);
    const overtaken = fake.renders.at(-1)!;
    change(fake, 'c\n'); // the timer of this change is still waiting
    overtaken.call.resolve({ blocks: blocksOf('b\n') });
    await flush();
    expect(fake.log).toEqual([]);
    vi.advanceTimersByTime(RENDER_DELAY_MS);
    await fake.finishRender();
    expect(fake.log).toEqual(['show c', 'capture', 'rendered']);
  });

  it('reports no render that a change overtakes while the blocks in view fill', async () => {
    const fake = await mounted('a\n');
    fake.state.settling = deferred<void>();
    change(fake, 'b\n');
    vi.advanceTimersByTime(RENDER_DELAY_MS);
    fake.renders.at(-1)!.call.resolve({ blocks: blocksOf('b\n') });
    await flush();
    change(fake, 'c\n');
    fake.state.settling.resolve();
    await flush();
    expect(fake.log).toEqual(['show b', 'capture']);
  });

  it('keeps the page and its text when the blocks fail to render, and stops when the page is gone', async () => {
    const fake = await mounted('a\n');
    change(fake, 'b\n');
    vi.advanceTimersByTime(RENDER_DELAY_MS);
    fake.renders.at(-1)!.call.reject(new Error('bridge gone'));
    await flush();
    expect(fake.log).toEqual([]);
    // The page still stands for 'a': typing there merges into the newer text.
    fake.renderer.commit('a!\n', true);
    expect(fake.emitted).toEqual([['b!\n', true]]);
    fake.state.pageGone = true;
    change(fake, 'c\n');
    vi.advanceTimersByTime(RENDER_DELAY_MS);
    fake.renders.at(-1)!.call.resolve({ blocks: blocksOf('c\n') });
    await flush();
    expect(fake.log).toEqual([]);
  });

  it('empties the block cache when the file path changes, and renders then even for an unchanged text', async () => {
    const fake = await mounted('a\n');
    change(fake, 'a\n', '/docs/a.md');
    vi.advanceTimersByTime(RENDER_DELAY_MS);
    expect(fake.renders.at(-1)).toMatchObject({ text: 'a\n', filePath: '/docs/a.md', previous: [] });
  });

  it('renders nothing after dispose', async () => {
    const fake = await mounted('a\n');
    change(fake, 'b\n');
    fake.renderer.dispose();
    vi.advanceTimersByTime(RENDER_DELAY_MS * 5);
    expect(fake.renders).toHaveLength(1);
  });
});

describe('commits and their echo', () => {
  it('emits an edit of the page and renders nothing when its echo comes back', async () => {
    const fake = await mounted('a\n\nb\n');
    fake.renderer.commit('a!\n\nb\n', true);
    expect(fake.emitted).toEqual([['a!\n\nb\n', true]]);
    change(fake, 'a!\n\nb\n');
    vi.advanceTimersByTime(RENDER_DELAY_MS * 2);
    expect(fake.renders).toHaveLength(1);
    // The next change from elsewhere (an undo) renders again.
    change(fake, 'a\n\nb\n');
    vi.advanceTimersByTime(RENDER_DELAY_MS);
    expect(fake.renders).toHaveLength(2);
  });

  it('compares a second commit before the echo with the text just emitted', async () => {
    const fake = await mounted('a\n');
    fake.renderer.commit('ab\n', true);
    fake.renderer.commit('ab\n', false); // the command's own commit after its input event
    fake.renderer.commit('abc\n', false);
    expect(fake.emitted).toEqual([
      ['ab\n', true],
      ['abc\n', false],
    ]);
  });

  it('emits nothing before the first render has shown the page', () => {
    const fake = fakeHost('a\n');
    const renderer = new PreviewRenderer(fake.host);
    void renderer.render();
    renderer.commit('typed\n', true);
    expect(fake.emitted).toEqual([]);
  });

  it('does not hand an untouched page back over a newer text whose render waits (blur after source typing)', async () => {
    const fake = await mounted('a\n\nb\n');
    change(fake, 'a\n\nb and more\n');
    fake.renderer.commit('a\n\nb\n', false);
    expect(fake.emitted).toEqual([]);
  });

  it('merges a page edit into a newer text, and renders the merged text when it comes back', async () => {
    const fake = await mounted('a\n\nb\n');
    change(fake, 'a\n\nb and more\n');
    fake.renderer.commit('a!\n\nb\n', true);
    fake.renderer.commit('a!?\n\nb\n', true); // before the echo: merged into the merged text
    expect(fake.emitted).toEqual([
      ['a!\n\nb and more\n', true],
      ['a!?\n\nb and more\n', true],
    ]);
    change(fake, 'a!?\n\nb and more\n');
    vi.advanceTimersByTime(RENDER_DELAY_MS);
    expect(fake.renders.at(-1)!.text).toBe('a!?\n\nb and more\n');
  });

  it('keeps the page as seen over a newer text that changed the same place, as an undo step of its own', async () => {
    const fake = await mounted('abc\n');
    change(fake, 'abX\n');
    fake.renderer.commit('abY\n', true);
    expect(fake.emitted).toEqual([['abY\n', false]]);
    change(fake, 'abY\n');
    vi.advanceTimersByTime(RENDER_DELAY_MS * 2);
    // The timer of the overtaken change still renders, the text the page already shows.
    expect(fake.renders.map((r) => r.text)).toEqual(['abc\n', 'abY\n']);
  });
});
