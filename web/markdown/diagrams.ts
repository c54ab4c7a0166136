// Diagrams: mermaid loads on the first diagram, and draws the `.mermaid` elements the caller has put
// into the page.
import type mermaidModule from 'mermaid';
import { decodeSourceAttribute } from './sourceAttribute';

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

let drawingCount = 0;

function diagramText(node: HTMLElement): string {
  const source = node.getAttribute('data-quillbay-source');
  return source === null ? (node.textContent ?? '') : decodeSourceAttribute(source);
}

/**
 * Draws every diagram inside the root not drawn yet; nothing is loaded when there is none. All are
 * drawn off the page first and put in together: mermaid measures its text as it draws, and each
 * drawing already put into a long page would make the next measurement lay the whole page out
 * again. A diagram mermaid cannot draw keeps its text — or, with `failOnError` (an export, which
 * must not leave a diagram out), fails the call with the first such failure. `measureIn`, an element
 * in the page, is where mermaid lays each drawing out to measure it (by default the page's body).
 */
export async function drawDiagrams(
  root: ParentNode,
  { failOnError = false, measureIn }: { failOnError?: boolean; measureIn?: Element } = {},
): Promise<void> {
  const nodes = Array.from(root.querySelectorAll<HTMLElement>('.mermaid:not([data-processed])'));
  if (nodes.length === 0) return;
  const mermaid = await loadDiagramEngine();
  const drawings: (string | null)[] = [];
  for (const node of nodes) {
    try {
      drawings.push((await mermaid.render(`quillbay-diagram-${++drawingCount}`, diagramText(node), measureIn)).svg);
    } catch (failure) {
      if (failOnError) throw failure;
      drawings.push(null);
    }
  }
  nodes.forEach((node, index) => {
    const svg = drawings[index];
    if (svg != null) showDrawing(node, svg);
  });
}

/**
 * The drawing of one diagram node, or null when mermaid cannot draw it; the caller puts it in
 * with `showDrawing`. The live preview draws its diagrams one at a time this way, between frames.
 */
export async function diagramDrawing(node: HTMLElement): Promise<string | null> {
  const mermaid = await loadDiagramEngine();
  try {
    return (await mermaid.render(`quillbay-diagram-${++drawingCount}`, diagramText(node))).svg;
  } catch {
    return null;
  }
}

/** Puts a drawing into its diagram node and marks the node drawn. */
export function showDrawing(node: HTMLElement, svg: string): void {
  node.innerHTML = svg;
  node.setAttribute('data-processed', 'true');
}
