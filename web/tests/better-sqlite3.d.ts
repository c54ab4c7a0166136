// The part of better-sqlite3 that the test adapter uses.
declare module 'better-sqlite3' {
  export interface RunResult {
    changes: number;
    lastInsertRowid: number | bigint;
  }

  export interface Statement {
    /** True for a statement that returns rows. */
    readonly reader: boolean;
    all(parameters?: Record<string, unknown>): Record<string, unknown>[];
    run(parameters?: Record<string, unknown>): RunResult;
  }

  export interface Database {
    prepare(sql: string): Statement;
    exec(sql: string): Database;
    pragma(pragma: string): unknown;
    transaction<T>(work: () => T): () => T;
    close(): void;
  }

  const Database: new (file: string) => Database;
  export default Database;
}
