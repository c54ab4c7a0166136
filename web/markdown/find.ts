/** One literal find match; offsets in UTF-16 code units, the unit of the source editor's selection. */
export interface TextMatch {
  start: number;
  end: number;
}

// The pattern characters a literal query must not carry into the expression. With the "u" flag an
// escape of any other character is a syntax error, so the list is exact.
const PATTERN_CHARACTERS = /[.*+?^${}()|[\]\\]/g;

/**
 * Every non-overlapping literal occurrence of `query` in `text`, in text order. The search runs code
 * point by code point; without case sensitivity two characters match when their simple case foldings
 * are equal ('σ' finds 'Σ' and 'ς').
 */
export function findMatches(text: string, query: string, caseSensitive = false): TextMatch[] {
  if (query === '') return [];
  const pattern = new RegExp(query.replace(PATTERN_CHARACTERS, '\\$&'), caseSensitive ? 'gu' : 'giu');
  const matches: TextMatch[] = [];
  for (let found = pattern.exec(text); found !== null; found = pattern.exec(text)) {
    matches.push({ start: found.index, end: found.index + found[0].length });
  }
  return matches;
}

/**
 * `text` with every match of `query` replaced by `replacement`, inserted literally: no "$" placeholder
 * is expanded and the inserted text is never searched again. The pieces are joined in one pass, so
 * the cost stays linear however many matches there are.
 */
export function replaceAllMatches(text: string, query: string, replacement: string, caseSensitive = false): string {
  const matches = findMatches(text, query, caseSensitive);
  if (matches.length === 0) return text;
  const pieces: string[] = [];
  let kept = 0;
  for (const match of matches) {
    pieces.push(text.slice(kept, match.start), replacement);
    kept = match.end;
  }
  pieces.push(text.slice(kept));
  return pieces.join('');
}

/** Elements whose text the find never reaches: drawn formulas, diagrams and non-editable islands. */
function isHiddenFromFind(element: Element): boolean {
  return (
    element.classList.contains('mermaid') ||
    element.classList.contains('quillbay-katex') ||
    element.getAttribute('contenteditable') === 'false'
  );
}

/** The elements between which a match may not run: the flat text puts an LF where they change. */
const TEXT_BLOCK_SELECTOR = 'p,li,th,td,h1,h2,h3,h4,h5,h6,pre';

interface PlacedNode {
  node: Text;
  start: number;
  end: number;
}

/** The searchable text nodes under `root` in document order, placed in one flat text. */
function flattenText(root: Node): { text: string; placed: PlacedNode[] } {
  const document = root.ownerDocument ?? (root as Document);
  // The root itself is never handed to the filter, so a preview that is not editable is searched too.
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
    acceptNode: (node) =>
      node.nodeType === Node.TEXT_NODE
        ? NodeFilter.FILTER_ACCEPT
        : isHiddenFromFind(node as Element)
          ? NodeFilter.FILTER_REJECT
          : NodeFilter.FILTER_SKIP,
  });
  const pieces: string[] = [];
  const placed: PlacedNode[] = [];
  let length = 0;
  let lastParent: Element | null = null;
  let lastBlock: Element | null = null;
  for (let node = walker.nextNode() as Text | null; node !== null; node = walker.nextNode() as Text | null) {
    const parent = node.parentElement;
    // Neighbouring text nodes mostly share their parent; look its text block up once.
    const block: Element | null = parent === lastParent ? lastBlock : (parent?.closest(TEXT_BLOCK_SELECTOR) ?? null);
    if (placed.length > 0 && block !== lastBlock) {
      pieces.push('\n');
      length += 1;
    }
    lastParent = parent;
    lastBlock = block;
    const value = node.data;
    placed.push({ node, start: length, end: length + value.length });
    pieces.push(value);
    length += value.length;
  }
  return { text: pieces.join(''), placed };
}

/**
 * A DOM range for every literal match of `query` in the rendered page under `root`, in document
 * order. A match may run across the text nodes of one paragraph, list item, cell, heading or code
 * block, never from one into the next; text inside formulas, diagrams and non-editable islands is
 * never found.
 */
export function findRangesInDom(root: Node, query: string, caseSensitive = false): Range[] {
  if (query === '') return [];
  const { text, placed } = flattenText(root);
  const document = root.ownerDocument ?? (root as Document);
  const ranges: Range[] = [];
  // Matches come in text order, so both node pointers only move forward: one pass over the nodes.
  let first = 0;
  let last = 0;
  for (const match of findMatches(text, query, caseSensitive)) {
    while (first < placed.length && placed[first]!.end <= match.start) first += 1;
    if (last < first) last = first;
    while (last < placed.length && placed[last]!.end < match.end) last += 1;
    const startNode = placed[first];
    const endNode = placed[last];
    if (startNode === undefined || endNode === undefined) continue;
    const range = document.createRange();
    range.setStart(startNode.node, match.start - startNode.start);
    range.setEnd(endNode.node, match.end - endNode.start);
    ranges.push(range);
  }
  return ranges;
}
