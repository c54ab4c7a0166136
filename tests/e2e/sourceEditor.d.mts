// Types of the page scripts in sourceEditor.mjs, for the browser tests that share them.
export const SOURCE_INPUT: string;
export const SOURCE_TEXT_SCRIPT: string;
export const SOURCE_TEXT_EXPRESSION: string;
export const FIND_PANE: string;
export function sourceText(driver: unknown, lineBreak?: string): Promise<string | null>;
export function callPane(driver: unknown, name: string, ...args: unknown[]): Promise<unknown>;
