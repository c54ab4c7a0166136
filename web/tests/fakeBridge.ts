// A stand-in for the desktop shell's bridge over an in-memory disk, for tests of the file flows.
// It answers the fs, path, dialog, event, window and sql commands and `startup_files` the way the
// shell does (through JSON, byte answers as an ArrayBuffer, failures as plain texts with the shell's
// wording), and lets a test hold any call and release or fail it later, one by one, to put
// operations in the order a race needs. A held operation runs when it is released, against the disk
// (and the database) as they are then.
import { createHash } from 'node:crypto';
import { setImmediate as realSetImmediate } from 'node:timers';

export interface FakeCall {
  command: string;
  /** The JSON arguments as they arrive (undefined members gone); empty for a raw-bytes call. */
  args: Record<string, unknown>;
  /** The body of a raw-bytes call. */
  body?: Uint8Array;
  headers: Record<string, string>;
  /** The path the call is about: its `path` argument or its decoded `path` header. */
  path?: string;
}

/** A command identifier, or any test of a call. */
export type CallMatcher = string | ((call: FakeCall) => boolean);

export interface HeldCall {
  readonly call: FakeCall;
  /** Runs the operation now, as it would have run unheld. */
  release(): void;
  /** Answers with this value instead of running the operation. */
  answer(value: unknown): void;
  /** Rejects with this failure text instead of running the operation. */
  fail(text: string): void;
}

type Answer = (call: FakeCall) => unknown;

/** Lets every pending promise callback run: microtasks drain before the next macrotask. */
export function settle(): Promise<void> {
  return new Promise((resolve) => realSetImmediate(resolve));
}

function matches(matcher: CallMatcher, call: FakeCall): boolean {
  return typeof matcher === 'string' ? matcher === call.command : matcher(call);
}

/** A matcher for one command on one path. */
export function on(command: string, path: string): CallMatcher {
  return (call) => call.command === command && call.path === path;
}

function parentOf(path: string): string {
  const cut = path.replace(/\/+$/, '').lastIndexOf('/');
  return cut <= 0 ? '/' : path.slice(0, cut);
}

function lastComponent(path: string): string {
  const trimmed = path.replace(/(\/\.?)+$/, '');
  return trimmed.slice(trimmed.lastIndexOf('/') + 1);
}

/** The shell's lexical rules for "/" paths. */
function normalize(path: string): string {
  const absolute = path.startsWith('/');
  const kept: string[] = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..' && kept.length > 0 && kept[kept.length - 1] !== '..') kept.pop();
    else if (!(part === '..' && absolute)) kept.push(part);
  }
  const joined = (absolute ? '/' : '') + kept.join('/');
  return joined === '' ? '.' : joined;
}

const startsWithByteOrderMark = (bytes: Uint8Array) => bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;

interface FileEntry {
  kind: 'file';
  bytes: Uint8Array;
  inode: number;
  modifiedNs: bigint;
  changedNs: bigint;
}

type DiskEntry = FileEntry | { kind: 'folder' } | { kind: 'link'; target: string };

/** The stamp the shell's `file_stamp` answers. */
export interface FakeStamp {
  device: string;
  inode: string;
  size: number;
  modifiedNs: string;
  changedNs: string;
}

// Each disk is a device of its own, so that no stamp of one test's disk can match another's.
let devices = 0;
const SECOND_NS = 1_000_000_000n;

/**
 * Files and folders by absolute path, in the order they were made (the listing order). Files carry
 * an inode and times: a write in place keeps the inode, a replacement (the shell's atomic write, a
 * rename over the file) brings a new one, and every change moves both times by a millisecond.
 */
export class FakeDisk {
  private readonly entries = new Map<string, DiskEntry>([['/', { kind: 'folder' }]]);
  private readonly locked = new Set<string>();
  private readonly device = String(++devices);
  private inodes = 0;
  private clockNs = 1_700_000_000n * SECOND_NS + 123_456_789n;
  /** Times kept in whole seconds, as some file systems do: changes within the second keep them. */
  wholeSecondTimes = false;

  /** Puts a file there, written in place when one is there already, with every missing folder above it. */
  writeText(path: string, text: string): void {
    this.writeBytes(path, new TextEncoder().encode(text));
  }

  writeBytes(path: string, bytes: Uint8Array): void {
    const existing = this.entries.get(path);
    this.putFile(path, bytes, existing?.kind === 'file' ? existing.inode : ++this.inodes);
  }

  /** Replaces the file with a new one (a new inode), as a rename over it does. */
  replaceBytes(path: string, bytes: Uint8Array): void {
    this.putFile(path, bytes, ++this.inodes);
  }

  /**
   * Rewrites the file in place and leaves its stamp as it was: a change too quick for the file
   * system's clock, which only a read of the file can notice. Its size must stay.
   */
  rewriteKeepingStamp(path: string, text: string): void {
    const entry = this.entries.get(path);
    const bytes = new TextEncoder().encode(text);
    if (entry?.kind !== 'file' || entry.bytes.length !== bytes.length) throw new Error('a same-size rewrite of a file');
    entry.bytes = bytes;
  }

  private putFile(path: string, bytes: Uint8Array, inode: number): void {
    this.addFolder(parentOf(path));
    this.clockNs += 1_000_000n;
    const time = this.wholeSecondTimes ? (this.clockNs / SECOND_NS) * SECOND_NS : this.clockNs;
    this.entries.set(path, { kind: 'file', bytes: new Uint8Array(bytes), inode, modifiedNs: time, changedNs: time });
  }

  /** The stamp of the file at the end of the path's links, or undefined when there is no file. */
  stamp(path: string): FakeStamp | undefined {
    const entry = this.entries.get(this.follow(path));
    if (entry?.kind !== 'file') return undefined;
    return {
      device: this.device,
      inode: String(entry.inode),
      size: entry.bytes.length,
      modifiedNs: String(entry.modifiedNs),
      changedNs: String(entry.changedNs),
    };
  }

  /** A symbolic link at `path` to the absolute path `target`. */
  addLink(path: string, target: string): void {
    this.addFolder(parentOf(path));
    this.entries.set(path, { kind: 'link', target });
  }

  /** Where an absolute path leads once every link on its way is followed, as the system does. */
  follow(path: string): string {
    if (!path.startsWith('/')) return path;
    let reached = '';
    let hops = 0;
    for (const part of path.split('/').filter((part) => part !== '')) {
      reached = `${reached}/${part}`;
      for (let entry = this.entries.get(reached); entry?.kind === 'link'; entry = this.entries.get(reached)) {
        if (++hops > 40) throw `failed to open file at path: ${path} with error: Too many levels of symbolic links`;
        reached = normalize(entry.target);
      }
    }
    return reached === '' ? '/' : reached;
  }

  addFolder(path: string): void {
    if (this.entries.get(path)?.kind === 'folder') return;
    if (path !== '/') this.addFolder(parentOf(path));
    this.entries.set(path, { kind: 'folder' });
  }

  /** The file's bytes, or undefined when there is no file. */
  bytes(path: string): Uint8Array | undefined {
    const entry = this.entries.get(path);
    return entry?.kind === 'file' ? entry.bytes : undefined;
  }

  /** The file's text decoded leniently, or undefined when there is no file. */
  text(path: string): string | undefined {
    const bytes = this.bytes(path);
    return bytes && new TextDecoder().decode(bytes);
  }

  isFile(path: string): boolean {
    return this.entries.get(path)?.kind === 'file';
  }

  isFolder(path: string): boolean {
    return this.entries.get(path)?.kind === 'folder';
  }

  /** Removes the file or the folder with everything in it. */
  remove(path: string): void {
    for (const key of [...this.entries.keys()]) {
      if (key === path || key.startsWith(`${path}/`)) this.entries.delete(key);
    }
  }

  /** Writes into the path (and files created in a locked folder) fail as not permitted. */
  lock(path: string): void {
    this.locked.add(path);
  }

  unlock(path: string): void {
    this.locked.delete(path);
  }

  isLocked(path: string): boolean {
    return this.locked.has(path) || this.locked.has(parentOf(path));
  }

  /** The folder's direct entries, in the order they were made. */
  list(folder: string): { name: string; kind: DiskEntry['kind'] }[] {
    const found: { name: string; kind: DiskEntry['kind'] }[] = [];
    for (const [path, entry] of this.entries) {
      if (path !== '/' && parentOf(path) === folder) found.push({ name: lastComponent(path), kind: entry.kind });
    }
    return found;
  }
}

/**
 * The local database behind the sql commands: the settings rows and the recent list, answering the
 * statements the interface runs. Any other statement fails, so a new one is noticed.
 */
export class FakeDatabase {
  /** The settings rows: key to JSON text. */
  readonly settings = new Map<string, string>();
  private readonly recent = new Map<string, { filename: string; order: number }>();
  private order = 0;

  /** The recent paths, newest first. */
  recentPaths(): string[] {
    return [...this.recent].sort(([, a], [, b]) => b.order - a.order).map(([path]) => path);
  }

  addRecent(path: string, filename: string): void {
    this.recent.set(path, { filename, order: this.order++ });
  }

  select(query: string, values: string[]): unknown[] {
    if (query === 'SELECT key, value FROM settings') {
      return [...this.settings].map(([key, value]) => ({ key, value }));
    }
    if (query === 'SELECT value FROM settings WHERE key = $1') {
      const value = this.settings.get(values[0] ?? '');
      return value === undefined ? [] : [{ value }];
    }
    if (query.startsWith('SELECT path, filename, opened_at FROM recent_files ORDER BY opened_at DESC LIMIT ')) {
      const limit = Number(query.slice(query.lastIndexOf(' ') + 1));
      return this.recentPaths()
        .slice(0, limit)
        .map((path) => {
          const { filename, order } = this.recent.get(path)!;
          // Only the order matters here, so the time is the order of entry.
          return { path, filename, opened_at: String(order).padStart(6, '0') };
        });
    }
    throw `unknown statement: ${query}`;
  }

  execute(query: string, values: string[]): [number, number] {
    const [first = '', second = ''] = values;
    if (query.startsWith('INSERT INTO settings ')) this.settings.set(first, second);
    else if (query.startsWith('INSERT INTO recent_files ')) this.addRecent(first, second);
    else if (query === 'DELETE FROM recent_files WHERE path = $1') this.recent.delete(first);
    else if (query === 'DELETE FROM recent_files') this.recent.clear();
    else throw `unknown statement: ${query}`;
    return [1, 0];
  }
}

const NOT_FOUND = 'No such file or directory';
const NOT_PERMITTED = 'Operation not permitted';

export class FakeBridge {
  readonly disk = new FakeDisk();
  readonly database = new FakeDatabase();
  /** What the command `startup_files` answers: the command line's Markdown paths. */
  startupFiles: string[] = [];
  /** Every call the page made, in the order they arrived. */
  readonly calls: FakeCall[] = [];

  private readonly holds: CallMatcher[] = [];
  private readonly waiting: HeldCall[] = [];
  private readonly failures: { matcher: CallMatcher; text: string; once: boolean }[] = [];
  private readonly queuedAnswers = new Map<string, unknown[]>();
  private readonly handlers = new Map<string, Answer>();
  private readonly callbacks = new Map<number, (event: unknown) => void>();
  private readonly listeners = new Map<number, { event: string; handler: number }>();
  private nextId = 1;

  private readonly plainDigest = crypto.subtle.digest;

  /**
   * Puts the bridge's object on the page, as the shell does before the page's scripts run. The
   * page's SHA-256 digests answer at once (a microtask, not the platform's worker), so that a
   * test's held calls and fake timers decide the order of every step.
   */
  install(): this {
    crypto.subtle.digest = (async (algorithm: AlgorithmIdentifier, data: BufferSource) => {
      if (algorithm !== 'SHA-256') throw new Error(`the fake digests only SHA-256, not ${String(algorithm)}`);
      const bytes = ArrayBuffer.isView(data) ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength) : new Uint8Array(data);
      const digest = createHash('sha256').update(bytes).digest();
      return digest.buffer.slice(digest.byteOffset, digest.byteOffset + digest.byteLength);
    }) as typeof crypto.subtle.digest;
    window.__QUILLBAY_INTERNALS__ = {
      invoke: (command, args, options) => this.receive(command, args, options?.headers ?? {}),
      registerCallback: (callback) => {
        const id = this.nextId++;
        this.callbacks.set(id, callback as (event: unknown) => void);
        return id;
      },
      unregisterCallback: (id) => {
        this.callbacks.delete(id);
      },
    };
    return this;
  }

  dispose(): void {
    delete window.__QUILLBAY_INTERNALS__;
    crypto.subtle.digest = this.plainDigest;
  }

  /** From now on, calls that match wait in `held()` until the test lets them go. */
  hold(matcher: CallMatcher): void {
    this.holds.push(matcher);
  }

  /** Stops holding new calls; calls already held keep waiting. */
  stopHolding(): void {
    this.holds.length = 0;
  }

  /** The calls that wait, in order of arrival. */
  held(matcher: CallMatcher = () => true): HeldCall[] {
    return this.waiting.filter((held) => matches(matcher, held.call));
  }

  /** The first waiting call that matches; throws when none waits. */
  nextHeld(matcher: CallMatcher = () => true): HeldCall {
    const found = this.held(matcher)[0];
    if (!found) throw new Error('no held call matches');
    return found;
  }

  /** Calls that match fail with the text when they run (once: only the next one). */
  fail(matcher: CallMatcher, text: string, { once = false } = {}): void {
    this.failures.push({ matcher, text, once });
  }

  clearFailures(): void {
    this.failures.length = 0;
  }

  /** The next call of the command answers the value; dialogs without a queued answer fail the test. */
  queueAnswer(command: string, value: unknown): void {
    const queue = this.queuedAnswers.get(command) ?? [];
    queue.push(value);
    this.queuedAnswers.set(command, queue);
  }

  /** Answers the command with `answer` from now on (for commands the fake does not know). */
  handle(command: string, answer: Answer): void {
    this.handlers.set(command, answer);
  }

  /** The calls of one command (or matcher), in order. */
  callsOf(matcher: CallMatcher): FakeCall[] {
    return this.calls.filter((call) => matches(matcher, call));
  }

  /** Sends an event to every page listener registered for its name. */
  emit(event: string, payload: unknown = null): void {
    for (const [id, listener] of this.listeners) {
      if (listener.event === event) this.callbacks.get(listener.handler)?.({ event, id, payload });
    }
  }

  /** Whether a page listener for the event is registered. */
  isListening(event: string): boolean {
    return [...this.listeners.values()].some((listener) => listener.event === event);
  }

  private receive(command: string, args: unknown, headers: Record<string, string>): Promise<unknown> {
    const call: FakeCall = { command, args: {}, headers: { ...headers } };
    if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
      call.body = new Uint8Array(args instanceof ArrayBuffer ? args : args.slice());
      if (headers.path !== undefined) call.path = decodeURIComponent(headers.path);
    } else {
      // Through JSON, as over the real bridge: undefined members vanish, types flatten.
      call.args = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
      if (typeof call.args.path === 'string') call.path = call.args.path;
    }
    this.calls.push(call);
    return new Promise((resolve, reject) => {
      const settleWith = (run: () => unknown) => {
        try {
          resolve(run());
        } catch (failure) {
          reject(typeof failure === 'string' ? failure : String(failure));
        }
      };
      if (!this.holds.some((matcher) => matches(matcher, call))) {
        queueMicrotask(() => settleWith(() => this.run(call)));
        return;
      }
      const held: HeldCall = {
        call,
        release: () => this.letGo(held, () => settleWith(() => this.run(call))),
        answer: (value) => this.letGo(held, () => resolve(value)),
        fail: (text) => this.letGo(held, () => reject(text)),
      };
      this.waiting.push(held);
    });
  }

  private letGo(held: HeldCall, settleIt: () => void): void {
    const index = this.waiting.indexOf(held);
    if (index < 0) throw new Error('that call was already let go');
    this.waiting.splice(index, 1);
    settleIt();
  }

  private run(call: FakeCall): unknown {
    const failure = this.failures.find((entry) => matches(entry.matcher, call));
    if (failure) {
      if (failure.once) this.failures.splice(this.failures.indexOf(failure), 1);
      throw failure.text;
    }
    const queue = this.queuedAnswers.get(call.command);
    if (queue && queue.length > 0) return queue.shift();
    const handler = this.handlers.get(call.command);
    if (handler) return handler(call);
    return this.answer(call);
  }

  private answer(call: FakeCall): unknown {
    const { args } = call;
    const path = call.path ?? '';
    switch (call.command) {
      case 'plugin:fs|read_text_file':
      case 'plugin:fs|read_file': {
        const bytes = this.disk.bytes(this.disk.follow(path));
        if (!bytes) throw `failed to open file at path: ${path} with error: ${NOT_FOUND}`;
        return bytes.slice().buffer;
      }
      case 'plugin:fs|write_text_file':
      case 'plugin:fs|write_file': {
        if (!call.body) throw 'unexpected invoke body';
        if (call.path === undefined) throw 'missing file path';
        // A write through a link replaces the file it leads to.
        const target = this.disk.follow(path);
        if (!this.disk.isFolder(parentOf(target))) throw `failed to open file at path: ${path} with error: ${NOT_FOUND}`;
        if (this.disk.isLocked(target)) throw `failed to open file at path: ${path} with error: ${NOT_PERMITTED}`;
        const expected = call.headers['expected-sha256'];
        if (expected !== undefined) {
          // Compared as the shell does, right before the replacement: a leading byte-order mark
          // does not count, and a file that already holds the new bytes passes too.
          const bytes = this.disk.bytes(target);
          if (!bytes) throw `failed to open file at path: ${path} with error: ${NOT_FOUND}`;
          const content = Buffer.from(startsWithByteOrderMark(bytes) ? bytes.subarray(3) : bytes);
          const digest = createHash('sha256').update(content).digest('hex');
          if (digest !== expected && !content.equals(call.body)) throw `file changed on disk at path: ${path}`;
        }
        this.disk.replaceBytes(target, call.body);
        return this.disk.stamp(target);
      }
      case 'plugin:fs|file_stamp': {
        const stamp = this.disk.stamp(path);
        if (!stamp) throw `failed to get the status of file at path: ${path} with error: ${NOT_FOUND}`;
        return stamp;
      }
      case 'plugin:fs|exists': {
        const target = this.disk.follow(path);
        return this.disk.isFile(target) || this.disk.isFolder(target);
      }
      case 'plugin:fs|mkdir': {
        const target = this.disk.follow(path);
        if (this.disk.isFile(target)) throw `failed to create directory at path: ${path} with error: File exists`;
        this.disk.addFolder(target);
        return null;
      }
      case 'plugin:fs|copy_file': {
        const from = String(args.fromPath);
        const to = String(args.toPath);
        const source = this.disk.follow(from);
        if (this.disk.isFolder(source)) throw `failed to copy file from path: ${from}, to path: ${to} with error: Is a directory`;
        const bytes = this.disk.bytes(source);
        const target = this.disk.follow(to);
        if (!bytes || !this.disk.isFolder(parentOf(target))) {
          throw `failed to copy file from path: ${from}, to path: ${to} with error: ${NOT_FOUND}`;
        }
        this.disk.replaceBytes(target, bytes);
        return null;
      }
      case 'plugin:fs|read_dir': {
        const folder = this.disk.follow(path);
        if (!this.disk.isFolder(folder)) throw `failed to read directory at path: ${path} with error: ${NOT_FOUND}`;
        // Like the shell, an entry's own kind: a link is neither a folder nor a file.
        return this.disk.list(folder).map(({ name, kind }) => ({
          name,
          isDirectory: kind === 'folder',
          isFile: kind === 'file',
          isSymlink: kind === 'link',
        }));
      }
      case 'plugin:path|join':
        return normalize(
          (args.paths as string[])
            .filter((part) => part !== '')
            .map((part) => (part.endsWith('/') ? part : `${part}/`))
            .join(''),
        );
      case 'plugin:path|basename': {
        const name = lastComponent(path);
        if (name === '' || name === '..') throw 'path does not have a basename';
        return name;
      }
      case 'plugin:path|extname': {
        const name = lastComponent(path);
        const dot = name.lastIndexOf('.');
        if (name === '..' || dot <= 0) throw 'path does not have an extension';
        return name.slice(dot + 1);
      }
      case 'plugin:path|dirname':
        if (lastComponent(path) === '') throw 'path does not have a parent';
        return path.includes('/') ? parentOf(path) : '.';
      case 'plugin:event|listen': {
        const id = this.nextId++;
        this.listeners.set(id, { event: String(args.event), handler: Number(args.handler) });
        return id;
      }
      case 'plugin:event|unlisten':
        this.listeners.delete(Number(args.eventId));
        return null;
      case 'plugin:window|destroy':
        return null;
      case 'startup_files':
        return [...this.startupFiles];
      case 'plugin:sql|load':
        return args.db;
      case 'plugin:sql|select':
        return this.database.select(String(args.query), args.values as string[]);
      case 'plugin:sql|execute':
        return this.database.execute(String(args.query), args.values as string[]);
      default:
        if (call.command.startsWith('plugin:dialog|')) throw `no answer queued for ${call.command}`;
        throw `Command ${call.command} not allowed by ACL`;
    }
  }
}

/** A fake bridge put on the page. */
export function installFakeBridge(): FakeBridge {
  return new FakeBridge().install();
}
