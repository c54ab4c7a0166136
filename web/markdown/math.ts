// Formula typesetting. KaTeX and its stylesheet (with the fonts it names) load on the first formula.
import type katexModule from 'katex';
import { escapeHtml } from './escapeHtml';

type Katex = typeof katexModule;

let katex: Katex | null = null;
let loading: Promise<void> | null = null;

/** Loads KaTeX and puts its stylesheet into the page, once; later calls share the first load. */
export function loadMathEngine(): Promise<void> {
  loading ??= Promise.all([import('katex'), import('katex/dist/katex.min.css')])
    .then(([module]) => {
      katex = module.default;
    })
    .catch((error: unknown) => {
      loading = null;
      throw error;
    });
  return loading;
}

export function mathEngineLoaded(): boolean {
  return katex !== null;
}

/**
 * KaTeX's HTML for a formula; a formula it cannot parse gives its error rendering, never a failure.
 * Callers load the engine first; until then the formula shows as its escaped source.
 */
export function typesetFormula(text: string, displayMode: boolean): string {
  if (!katex) return escapeHtml(text);
  return katex.renderToString(text, { displayMode, throwOnError: false });
}
