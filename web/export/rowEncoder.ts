// Filtering and deflating a picture's rows (the PNG's one stream, or one stream per PDF page) in a
// worker where the engine runs one, so that the page's thread only draws; in the page where not.
import { filteredRows, startDeflate, type BandPixels } from './pngEncoder';

/** One zlib stream of filtered rows. */
export interface RowDeflater {
  /** Takes the band's pixels; their buffer goes to the worker, so the caller must not use them again. */
  write(pixels: BandPixels): Promise<void>;
  finish(): Promise<Uint8Array<ArrayBuffer>>;
}

export interface RowEncoder {
  /** Whether the rows are encoded off the page's thread. */
  inWorker: boolean;
  start(): Promise<RowDeflater>;
  /** Ends the worker; streams not finished are lost. */
  close(): void;
}

export type EncoderRequest =
  | { id: number; kind: 'ping' | 'start' | 'finish' }
  | { id: number; kind: 'rows'; pixels: BandPixels };

export type EncoderAnswer =
  | { id: number; kind: 'done' }
  | { id: number; kind: 'finished'; bytes: Uint8Array<ArrayBuffer> }
  | { id: number; kind: 'failed'; message: string };

/** How long a worker may take to answer its first message before the page encodes by itself. */
const START_TIMEOUT_MS = 5_000;

function pageEncoder(): RowEncoder {
  return {
    inWorker: false,
    async start() {
      const deflater = startDeflate();
      return { write: (pixels) => deflater.write(filteredRows(pixels)), finish: () => deflater.finish() };
    },
    close() {},
  };
}

function workerEncoder(worker: Worker): RowEncoder {
  let nextId = 0;
  const waiting = new Map<number, { resolve(answer: EncoderAnswer): void; reject(failure: Error): void }[]>();
  const failAll = (failure: Error) => {
    for (const callers of waiting.values()) for (const caller of callers) caller.reject(failure);
    waiting.clear();
  };
  worker.addEventListener('message', (event: MessageEvent<EncoderAnswer>) => {
    const callers = waiting.get(event.data.id);
    const caller = callers?.shift();
    if (callers?.length === 0) waiting.delete(event.data.id);
    if (event.data.kind === 'failed') caller?.reject(new Error(event.data.message));
    else caller?.resolve(event.data);
  });
  worker.addEventListener('error', (event) => failAll(new Error(event.message || 'encoder worker failed')));
  const ask = (request: EncoderRequest, transfer: Transferable[] = []) =>
    new Promise<EncoderAnswer>((resolve, reject) => {
      const callers = waiting.get(request.id) ?? [];
      callers.push({ resolve, reject });
      waiting.set(request.id, callers);
      worker.postMessage(request, transfer);
    });
  return {
    inWorker: true,
    async start() {
      const id = ++nextId;
      await ask({ id, kind: 'start' });
      // One band in the worker while the page draws the next: at most two bands' pixels at once.
      let pending: Promise<unknown> = Promise.resolve();
      return {
        async write({ data, width, height }) {
          await pending;
          pending = ask({ id, kind: 'rows', pixels: { data, width, height } }, [data.buffer]);
          // Its failure is given by the next write or the finish; until then it is not unhandled.
          pending.catch(() => undefined);
        },
        async finish() {
          await pending;
          const answer = await ask({ id, kind: 'finish' });
          return answer.kind === 'finished' ? answer.bytes : new Uint8Array(0);
        },
      };
    },
    close: () => {
      worker.terminate();
      failAll(new Error('encoder worker closed'));
    },
  };
}

/** A worker that has answered, or none where the engine cannot run it. */
async function startedWorker(): Promise<Worker | null> {
  if (typeof Worker === 'undefined') return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL('./encoderWorker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const answered = await new Promise<boolean>((resolve) => {
    timer = setTimeout(() => resolve(false), START_TIMEOUT_MS);
    worker.addEventListener('message', () => resolve(true), { once: true });
    worker.addEventListener('error', () => resolve(false), { once: true });
    worker.postMessage({ id: 0, kind: 'ping' } satisfies EncoderRequest);
  });
  clearTimeout(timer);
  if (answered) return worker;
  worker.terminate();
  return null;
}

/** An encoder for one picture's streams; the caller closes it when the picture is done. */
export async function openRowEncoder(): Promise<RowEncoder> {
  const worker = await startedWorker();
  return worker ? workerEncoder(worker) : pageEncoder();
}
