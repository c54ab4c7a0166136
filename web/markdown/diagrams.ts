// Diagrams: mermaid loads on the first diagram, and draws the `.mermaid` elements the caller has put
// into the page.
import type mermaidModule from 'mermaid';

type Mermaid = typeof mermaidModule;

/** Loads mermaid and gives it the shared set-up; the live preview calls this for every instance. */
export async function loadDiagramEngine(): Promise<Mermaid> {
  const mermaid = (await import('mermaid')).default;
  mermaid.initialize({ startOnLoad: false, securityLevel: 'strict', theme: 'neutral' });
  return mermaid;
}

/** Draws every diagram inside the root; nothing is loaded when there is none. */
export async function drawDiagrams(root: ParentNode): Promise<void> {
  const nodes = Array.from(root.querySelectorAll<HTMLElement>('.mermaid'));
  if (nodes.length === 0) return;
  const mermaid = await loadDiagramEngine();
  await mermaid.run({ nodes });
}
