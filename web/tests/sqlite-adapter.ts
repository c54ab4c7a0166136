// A stand-in for the desktop shell's bridge with a real SQLite file behind its SQL commands: it puts
// the injected object on the page's window, answers `plugin:sql|load`, `select` and `execute` the way
// the shell does (arguments and answers through JSON, rows as objects, "$N" bound by name so that a
// parameter written twice takes the same value, failures as plain texts), and lets a test look into
// the file, restart the "process" and make the load fail.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import Sqlite, { type Database } from 'better-sqlite3';
import { schemaMigrations } from './schemaMigrations';

const DATABASE_URL = 'sqlite:quillbay.db';

export interface ShellCall {
  command: string;
  args: Record<string, unknown>;
}

interface PendingCall {
  call: ShellCall;
  resolve: (answer: unknown) => void;
  reject: (failure: string) => void;
}

function messageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

/** "$1" takes values[0], "$2" values[1], ...; booleans go in as 1 and 0, as the shell binds them. */
function namedParameters(values: unknown): Record<string, unknown> {
  if (!Array.isArray(values)) throw new Error('values must be a list');
  const parameters: Record<string, unknown> = {};
  values.forEach((value, index) => {
    parameters[String(index + 1)] = typeof value === 'boolean' ? Number(value) : value;
  });
  return parameters;
}

export class SqliteShell {
  readonly file: string;
  /** Every call the page made, in the order they arrived. */
  readonly calls: ShellCall[] = [];
  /** When set, every load answers this failure text. */
  loadFailure: string | null = null;
  /** When set, calls that arrive together are answered last first, as a transport without order might. */
  answerOverlappingCallsReversed = false;

  private connection: Database | undefined;
  private loadedInThisRun = false;
  private waiting: PendingCall[] = [];

  constructor(readonly folder: string) {
    this.file = join(folder, 'quillbay.db');
  }

  /** Puts the bridge's object on the page, as the shell does before the page's scripts run. */
  install(): void {
    window.__QUILLBAY_INTERNALS__ = {
      invoke: (command, args) => this.receive(command, args),
      registerCallback: () => 0,
      unregisterCallback: () => undefined,
    };
  }

  /** The process ends: the connection closes and the next load opens and checks the file again. */
  restart(): void {
    this.connection?.close();
    this.connection = undefined;
    this.loadedInThisRun = false;
  }

  /** The file as an earlier run left it, migrated, for a test to read or to prepare. */
  database(): Database {
    if (!this.connection) this.connection = this.openMigrated();
    return this.connection;
  }

  rows(sql: string, ...values: unknown[]): Record<string, unknown>[] {
    return this.database().prepare(sql).all(namedParameters(values));
  }

  run(sql: string, ...values: unknown[]): void {
    this.database().prepare(sql).run(namedParameters(values));
  }

  /** The calls of one command, their arguments only. */
  argsOf(command: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.command === command).map((call) => call.args);
  }

  dispose(): void {
    this.restart();
    delete window.__QUILLBAY_INTERNALS__;
  }

  private receive(command: string, args: unknown): Promise<unknown> {
    // Through JSON both ways, as over the real bridge: undefined members vanish, types flatten.
    const sent = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
    const call = { command, args: sent };
    this.calls.push(call);
    return new Promise((resolve, reject) => {
      if (this.waiting.length === 0) setTimeout(() => this.answerWaiting(), 0);
      this.waiting.push({ call, resolve, reject });
    });
  }

  private answerWaiting(): void {
    const batch = this.waiting;
    this.waiting = [];
    if (this.answerOverlappingCallsReversed) batch.reverse();
    for (const { call, resolve, reject } of batch) {
      try {
        resolve(JSON.parse(JSON.stringify(this.answer(call))));
      } catch (failure) {
        reject(messageOf(failure));
      }
    }
  }

  private answer({ command, args }: ShellCall): unknown {
    switch (command) {
      case 'plugin:sql|load':
        if (this.loadFailure !== null) throw this.loadFailure;
        if (args.db !== DATABASE_URL) throw `database ${String(args.db)} is not registered`;
        this.database();
        this.loadedInThisRun = true;
        return DATABASE_URL;
      case 'plugin:sql|select':
        return this.statementFor(args).all(namedParameters(args.values));
      case 'plugin:sql|execute': {
        const { changes, lastInsertRowid } = this.statementFor(args).run(namedParameters(args.values));
        return [changes, Number(lastInsertRowid)];
      }
      default:
        throw `Command ${command} not allowed by ACL`;
    }
  }

  private statementFor(args: Record<string, unknown>) {
    if (!this.loadedInThisRun || args.db !== DATABASE_URL) throw `database ${String(args.db)} not loaded`;
    return this.database().prepare(String(args.query));
  }

  /** Opens the file in write-ahead-log mode and applies the migrations it has not recorded yet. */
  private openMigrated(): Database {
    const database = new Sqlite(this.file);
    database.pragma('journal_mode = WAL');
    database.exec('CREATE TABLE IF NOT EXISTS applied_migrations (version INTEGER PRIMARY KEY)');
    const applied = new Set(database.prepare('SELECT version FROM applied_migrations').all().map((row) => row.version));
    for (const migration of schemaMigrations()) {
      if (applied.has(migration.version)) continue;
      database.transaction(() => {
        database.exec(migration.sql);
        database.prepare('INSERT INTO applied_migrations (version) VALUES ($1)').run({ 1: migration.version });
      })();
    }
    return database;
  }
}

/** A shell over a database file in a new temporary folder (or in `folder`, to start again on it). */
export function openSqliteShell(folder = mkdtempSync(join(tmpdir(), 'quillbay-db-'))): SqliteShell {
  const shell = new SqliteShell(folder);
  shell.install();
  return shell;
}

export function removeFolder(shell: SqliteShell): void {
  rmSync(shell.folder, { recursive: true, force: true });
}
