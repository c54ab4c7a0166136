import { describe, expect, it, vi } from 'vitest';

const mermaid = vi.hoisted(() => ({
  loads: 0,
  initialize: vi.fn(),
  render: vi.fn(async (id: string, text: string) => {
    if (text.startsWith('broken')) throw new Error('Parse error');
    return { svg: `<svg id="${id}">${text}</svg>` };
  }),
}));
vi.mock('mermaid', () => {
  mermaid.loads++;
  return { default: { initialize: mermaid.initialize, render: mermaid.render } };
});

const { drawDiagrams } = await import('./diagrams');

describe('drawDiagrams', () => {
  it('loads nothing without a diagram, then sets mermaid up and draws each diagram from its source', async () => {
    const root = document.createElement('div');
    root.innerHTML = '<p>text</p><pre><code class="language-mermaid">graph TD</code></pre>';
    await drawDiagrams(root);
    expect(mermaid.loads).toBe(0);

    root.innerHTML +=
      '<div class="mermaid" data-quillbay-source="graph%20TD%0AA--%3EB">graph TD\nA--&gt;B</div>' +
      '<div class="mermaid" data-quillbay-source="broken">broken</div>' +
      '<div class="mermaid">graph LR</div>';
    await drawDiagrams(root);
    expect(mermaid.loads).toBe(1);
    expect(mermaid.initialize).toHaveBeenCalledWith({ startOnLoad: false, securityLevel: 'strict', theme: 'neutral' });
    expect(mermaid.render.mock.calls.map(([, text]) => text)).toEqual(['graph TD\nA-->B', 'broken', 'graph LR']);
    const diagrams = Array.from(root.querySelectorAll('.mermaid'), (node) => [node.innerHTML.startsWith('<svg'), node.hasAttribute('data-processed')]);
    expect(diagrams).toEqual([[true, true], [false, false], [true, true]]);
    expect(root.querySelectorAll('.mermaid')[1]!.textContent).toBe('broken');

    // A second pass draws only what is not drawn yet.
    await drawDiagrams(root);
    expect(mermaid.render.mock.calls.map(([, text]) => text).slice(3)).toEqual(['broken']);
  });
});
