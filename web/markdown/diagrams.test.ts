import { describe, expect, it, vi } from 'vitest';

const mermaid = vi.hoisted(() => ({ loads: 0, initialize: vi.fn(), run: vi.fn(async () => undefined) }));
vi.mock('mermaid', () => {
  mermaid.loads++;
  return { default: { initialize: mermaid.initialize, run: mermaid.run } };
});

const { drawDiagrams } = await import('./diagrams');

describe('drawDiagrams', () => {
  it('loads nothing without a diagram, then sets mermaid up and draws exactly the diagram elements', async () => {
    const root = document.createElement('div');
    root.innerHTML = '<p>text</p><pre><code class="language-mermaid">graph TD</code></pre>';
    await drawDiagrams(root);
    expect(mermaid.loads).toBe(0);

    root.innerHTML += '<div class="mermaid">graph TD\nA-->B</div><div class="mermaid">graph LR</div>';
    await drawDiagrams(root);
    expect(mermaid.loads).toBe(1);
    expect(mermaid.initialize).toHaveBeenCalledWith({ startOnLoad: false, securityLevel: 'strict', theme: 'neutral' });
    const [[{ nodes }]] = mermaid.run.mock.calls as unknown as [[{ nodes: HTMLElement[] }]];
    expect(nodes).toEqual(Array.from(root.querySelectorAll('.mermaid')));
    expect(nodes).toHaveLength(2);
  });
});
