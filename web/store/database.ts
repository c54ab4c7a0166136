import { invoke } from '../bridge';

/** The SQL plugin's name for the file "quillbay.db" in the application's configuration folder. */
export const DATABASE_URL = 'sqlite:quillbay.db';

/** The page's connection to the local database. Every value is bound to a "$N" parameter. */
export interface Database {
  /** The rows of the statement, each an object keyed by column name. */
  select<Row>(query: string, values?: readonly string[]): Promise<Row[]>;
  /** Runs the statement; its rows-affected and last-id answer is of no use to the interface. */
  execute(query: string, values?: readonly string[]): Promise<void>;
}

function connectionTo(db: string): Database {
  return {
    select: <Row>(query: string, values: readonly string[] = []) =>
      invoke<Row[]>('plugin:sql|select', { db, query, values }),
    execute: async (query: string, values: readonly string[] = []) => {
      await invoke('plugin:sql|execute', { db, query, values });
    },
  };
}

let opening: Promise<Database> | undefined;

/**
 * The one connection of the page. The first call loads the database, which applies the pending
 * migrations; every later call gets that same promise, pending, fulfilled or rejected, so a failed
 * open is never tried again while the page lives and every later operation fails the same way.
 */
export function getDatabase(): Promise<Database> {
  if (!opening) {
    opening = invoke<string>('plugin:sql|load', { db: DATABASE_URL }).then(connectionTo);
    // Kept for the page's life: a rejection reaches every caller, never the unhandled-rejection hook.
    opening.catch(() => undefined);
  }
  return opening;
}
