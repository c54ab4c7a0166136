// Diagrams: mermaid loads on the first diagram, and draws the `.mermaid` elements the caller has put
// into the page.
import type mermaidModule from 'mermaid';

type Mermaid = typeof mermaidModule;

/** Loads mermaid and gives it the shared set-up; the live preview calls this for every instance. */
export async function loadDiagramEngine(): Promise<Mermaid> {
  // mermaid fades its tooltips in with d3 transitions. Their module adds `transition` to d3's
  // selections only as a side effect, and d3 declares itself free of side effects, so the bundler
  // would leave it out and a pointer over such a node would throw.
  const [{ default: mermaid }] = await Promise.all([import('mermaid'), import('d3-transition')]);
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
