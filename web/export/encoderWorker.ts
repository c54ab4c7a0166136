// The worker that filters and deflates a picture's rows, so that neither holds the page's thread.
import { filteredRows, startDeflate, type Deflater } from './pngEncoder';
import type { EncoderAnswer, EncoderRequest } from './rowEncoder';

const streams = new Map<number, Deflater>();
// Requests run one after another, in the order they came: a stream's rows must not overtake each other.
let queue: Promise<void> = Promise.resolve();

function answer(message: EncoderAnswer, transfer: Transferable[] = []): void {
  (self as unknown as Worker).postMessage(message, transfer);
}

async function handle(request: EncoderRequest): Promise<void> {
  if (request.kind === 'ping') return answer({ id: request.id, kind: 'done' });
  if (request.kind === 'start') {
    streams.set(request.id, startDeflate());
    return answer({ id: request.id, kind: 'done' });
  }
  const stream = streams.get(request.id)!;
  if (request.kind === 'rows') {
    await stream.write(filteredRows(request.pixels));
    return answer({ id: request.id, kind: 'done' });
  }
  streams.delete(request.id);
  const bytes = await stream.finish();
  answer({ id: request.id, kind: 'finished', bytes }, [bytes.buffer]);
}

self.addEventListener('message', (event: MessageEvent<EncoderRequest>) => {
  const request = event.data;
  queue = queue.then(() =>
    handle(request).catch((failure: unknown) =>
      answer({ id: request.id, kind: 'failed', message: failure instanceof Error ? failure.message : String(failure) }),
    ),
  );
});
