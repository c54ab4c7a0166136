import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { printHtml } from './print';

// A frame whose page never really loads: the test says when it loads or fails, and what window it has.
interface FakeFrame {
  element: HTMLIFrameElement;
  window: FakeWindow | null;
  load(): void;
  fail(): void;
}

interface FakeWindow {
  document: { fonts?: { ready: Promise<unknown> }; images: { decode(): Promise<void> }[] };
  addEventListener(type: string, listener: () => void, options?: AddEventListenerOptions): void;
  focus(): void;
  print(): void;
  fire(type: string): void;
}

let log: string[];
let frames: FakeFrame[];

function fakeWindow(options: { fonts?: Promise<unknown> | null; images?: (() => Promise<void>)[] } = {}): FakeWindow {
  const listeners = new Map<string, (() => void)[]>();
  return {
    document: {
      ...(options.fonts === null ? {} : { fonts: { ready: (options.fonts ?? Promise.resolve()).then(() => log.push('fonts ready')) } }),
      images: (options.images ?? [() => Promise.resolve()]).map((decode, index) => ({
        decode: () => {
          log.push(`decode ${index}`);
          return decode();
        },
      })),
    },
    addEventListener(type, listener, listenerOptions) {
      log.push(`listen ${type}${listenerOptions?.once ? ' once' : ''}`);
      const wrapped = () => {
        if (listenerOptions?.once) listeners.set(type, (listeners.get(type) ?? []).filter((l) => l !== wrapped));
        listener();
      };
      listeners.set(type, [...(listeners.get(type) ?? []), wrapped]);
    },
    focus: () => log.push('focus'),
    print: () => log.push('print'),
    fire: (type) => [...(listeners.get(type) ?? [])].forEach((listener) => listener()),
  };
}

// Every iframe the code creates becomes a fake one with `window` as its window.
function fakeFrames(window: () => FakeWindow | null) {
  const create = document.createElement.bind(document);
  vi.spyOn(document, 'createElement').mockImplementation((tag: string) => {
    const element = create(tag);
    if (tag !== 'iframe') return element;
    // An empty page keeps happy-dom from fetching about:blank when the frame joins the document; the
    // load it then reports is not the test's, so the frame's listeners hear only the test's own events.
    element.setAttribute('srcdoc', '');
    const fromTest = (type: string) => new CustomEvent(type, { detail: 'test' });
    const frame: FakeFrame = {
      element: element as HTMLIFrameElement,
      window: window(),
      load: () => element.dispatchEvent(fromTest('load')),
      fail: () => element.dispatchEvent(fromTest('error')),
    };
    element.addEventListener = ((type: string, listener: EventListener, options?: AddEventListenerOptions) => {
      log.push(`frame ${type}`);
      const heard = (event: Event) => {
        if ((event as CustomEvent).detail !== 'test') return;
        if (options?.once) element.removeEventListener(type, heard);
        listener(event);
      };
      EventTarget.prototype.addEventListener.call(element, type, heard);
    }) as typeof element.addEventListener;
    Object.defineProperty(element, 'srcdoc', { set: (text: string) => log.push(`srcdoc ${text}`) });
    Object.defineProperty(element, 'contentWindow', { get: () => frame.window });
    frames.push(frame);
    return element;
  });
}

const framesInPage = () => document.querySelectorAll('iframe').length;
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  log = [];
  frames = [];
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

describe('printHtml', () => {
  it('adds the hidden frame, loads the page, waits for fonts then images, listens, then prints', async () => {
    fakeFrames(() => fakeWindow({ images: [() => Promise.resolve(), () => Promise.resolve()] }));
    const printing = printHtml('<p>page</p>');
    const frame = frames[0]!;
    expect(document.body.lastElementChild).toBe(frame.element);
    expect(frame.element.title).toBe('打印文档');
    expect(frame.element.getAttribute('style')).toBe('position:fixed;left:-100000px;width:900px;height:1px;border:0');
    frame.load();
    await printing;
    expect(log).toEqual([
      'frame load',
      'frame error',
      'srcdoc <p>page</p>',
      'fonts ready',
      'decode 0',
      'decode 1',
      'listen afterprint once',
      'focus',
      'print',
    ]);
    expect(framesInPage()).toBe(1);
  });

  it('asks for every image to be decoded at once, and prints only once all are', async () => {
    const decodes: (() => void)[] = [];
    const pending = () => new Promise<void>((resolve) => decodes.push(resolve));
    fakeFrames(() => fakeWindow({ images: [pending, pending] }));
    const printing = printHtml('page');
    frames[0]!.load();
    await settle();
    expect(decodes).toHaveLength(2);
    expect(log).not.toContain('print');
    decodes.forEach((decoded) => decoded());
    await printing;
    expect(log).toContain('print');
  });

  it('prints a page whose window offers no font loading', async () => {
    fakeFrames(() => fakeWindow({ fonts: null }));
    const printing = printHtml('page');
    frames[0]!.load();
    await printing;
    expect(log.slice(-2)).toEqual(['focus', 'print']);
  });

  it('removes the frame when printing ends, and not before', async () => {
    fakeFrames(() => fakeWindow());
    const printing = printHtml('page');
    frames[0]!.load();
    await printing;
    await vi.advanceTimersByTimeAsync(59_999);
    expect(framesInPage()).toBe(1);
    frames[0]!.window!.fire('afterprint');
    expect(framesInPage()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(framesInPage()).toBe(0);
  });

  it('removes the frame 60,000 ms after the print request returned when no end of printing comes', async () => {
    fakeFrames(() => fakeWindow());
    const printing = printHtml('page');
    await vi.advanceTimersByTimeAsync(5_000);
    frames[0]!.load();
    await printing;
    await vi.advanceTimersByTimeAsync(59_999);
    expect(framesInPage()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(framesInPage()).toBe(0);
  });

  it.each([
    ['a load error', (frame: FakeFrame) => frame.fail(), () => fakeWindow(), '打印页面无法加载'],
    ['no window', (frame: FakeFrame) => frame.load(), () => null, '无法打开打印页面'],
    [
      'an image that cannot be decoded',
      (frame: FakeFrame) => frame.load(),
      () => fakeWindow({ images: [() => Promise.resolve(), () => Promise.reject(new Error('The source image cannot be decoded.'))] }),
      'The source image cannot be decoded.',
    ],
  ])('fails on %s with its text, removes the frame and never prints', async (_case, happen, window, message) => {
    fakeFrames(window);
    const printing = printHtml('page');
    happen(frames[0]!);
    await expect(printing).rejects.toThrow(message);
    expect(framesInPage()).toBe(0);
    expect(log).not.toContain('print');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('lets two frames live side by side, each removing only itself', async () => {
    fakeFrames(() => fakeWindow());
    const first = printHtml('one');
    frames[0]!.load();
    await first;
    await vi.advanceTimersByTimeAsync(30_000);
    const second = printHtml('two');
    frames[1]!.load();
    await second;
    expect(framesInPage()).toBe(2);

    frames[1]!.window!.fire('afterprint');
    expect([...document.querySelectorAll('iframe')]).toEqual([frames[0]!.element]);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(framesInPage()).toBe(0);
    // The second frame's own timer finds it gone and leaves the page as it is.
    document.body.append(document.createElement('iframe'));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(framesInPage()).toBe(1);
  });
});
