// The sanitiser needs a real browser (happy-dom's DOM makes it drop ordinary elements); what the
// rendered HTML holds is tested in the browser suite. Here: when the formula engine loads.
import { describe, expect, it, vi } from 'vitest';

const katexLoads = vi.hoisted(() => ({ count: 0 }));
vi.mock('katex', () => {
  katexLoads.count++;
  return { default: { renderToString: (text: string) => `<span class="katex">${text}</span>` } };
});

const { mathEngineLoaded } = await import('./math');
const { renderMarkdown } = await import('./render');

describe('the formula engine', () => {
  it('loads on the first formula, not before, and once', async () => {
    await renderMarkdown('# Plain\n\nPrice 5 dollars, `$x$` in code', null);
    expect(katexLoads.count).toBe(0);
    expect(mathEngineLoaded()).toBe(false);
    await Promise.all([renderMarkdown('$x$', null), renderMarkdown('$$y$$', null)]);
    expect(katexLoads.count).toBe(1);
    expect(mathEngineLoaded()).toBe(true);
  });
});
