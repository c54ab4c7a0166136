/** One literal find match; offsets in UTF-16 code units, the unit of the source editor's selection. */
export interface TextMatch {
  start: number;
  end: number;
}

// The pattern characters a literal query must not carry into the expression. With the "u" flag an
// escape of any other character is a syntax error, so the list is exact.
const PATTERN_CHARACTERS = /[.*+?^${}()|[\]\\]/g;

/** The expression that finds `query` literally, code point by code point. */
function literalPattern(query: string, caseSensitive: boolean): RegExp {
  return new RegExp(query.replace(PATTERN_CHARACTERS, '\\$&'), caseSensitive ? 'gu' : 'giu');
}

/**
 * Every non-overlapping literal occurrence of `query` in `text`, in text order, the scan going on at
 * each match's end. Without case sensitivity two characters match when their simple case foldings
 * are equal ('σ' finds 'Σ' and 'ς').
 */
export function findMatches(text: string, query: string, caseSensitive = false): TextMatch[] {
  if (query === '') return [];
  const pattern = literalPattern(query, caseSensitive);
  const matches: TextMatch[] = [];
  for (let found = pattern.exec(text); found !== null; found = pattern.exec(text)) {
    matches.push({ start: found.index, end: found.index + found[0].length });
  }
  return matches;
}

/**
 * `text` with every match of `findMatches` replaced by `replacement`, inserted literally: no "$"
 * placeholder is expanded and the inserted text is never searched again. The engine's own replace
 * builds the result in one pass, so the cost stays linear however many matches there are.
 */
export function replaceAllMatches(text: string, query: string, replacement: string, caseSensitive = false): string {
  if (query === '') return text;
  // A replacer function's result is taken as it is, never read for placeholders.
  return text.replace(literalPattern(query, caseSensitive), () => replacement);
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
const TEXT_BLOCKS = new Set(['p', 'li', 'th', 'td', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'pre']);

// Node.ELEMENT_NODE and Node.TEXT_NODE, read once: a lookup on the global interface object per node
// is a measurable part of a walk over a large page.
const ELEMENT_NODE = 1;
const TEXT_NODE = 3;

/** The kept text nodes, and where each one's text starts and ends in the flat text. */
export interface FlatText {
  text: string;
  nodes: Text[];
  starts: number[];
  ends: number[];
}

/**
 * The searchable text nodes under `root` in document order, placed in one flat text. One walk down
 * and up the tree that carries the nearest text block along, so the cost is one visit a node.
 * The root itself is never tested, so a preview that is not editable is searched too.
 */
export function flattenText(root: Node): FlatText {
  const pieces: string[] = [];
  const nodes: Text[] = [];
  const starts: number[] = [];
  const ends: number[] = [];
  let length = 0;
  let lastBlock: Element | null = null;
  let block: Element | null = null;
  const outerBlocks: Array<Element | null> = [];
  let node: Node | null = root.firstChild;
  while (node !== null) {
    if (node.nodeType === TEXT_NODE) {
      if (nodes.length > 0 && block !== lastBlock) {
        pieces.push('\n');
        length += 1;
      }
      lastBlock = block;
      const value = (node as Text).data;
      nodes.push(node as Text);
      starts.push(length);
      pieces.push(value);
      length += value.length;
      ends.push(length);
    } else if (node.nodeType === ELEMENT_NODE && node.firstChild !== null && !isHiddenFromFind(node as Element)) {
      outerBlocks.push(block);
      if (TEXT_BLOCKS.has((node as Element).localName)) block = node as Element;
      node = node.firstChild;
      continue;
    }
    while (node !== null && node.nextSibling === null) {
      const parent: Node | null = node.parentNode;
      node = parent === root ? null : parent;
      block = outerBlocks.pop() ?? null;
    }
    node = node?.nextSibling ?? null;
  }
  return { text: pieces.join(''), nodes, starts, ends };
}

/**
 * The first index below `length` at which `holds` is true, or `length`; `holds` must stay true once
 * it is (a halving search, about log2(length) calls).
 */
export function firstIndexWhere(length: number, holds: (index: number) => boolean): number {
  let low = 0;
  let high = length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (holds(middle)) high = middle;
    else low = middle + 1;
  }
  return low;
}

/** The index of the first of the ascending `ends` that exceeds `offset` (or reaches it, when `reach`). */
const firstEndPast = (ends: readonly number[], offset: number, reach: boolean) =>
  firstIndexWhere(ends.length, (index) => ends[index]! > offset || (reach && ends[index] === offset));

/**
 * The boundary points of `match` in the flat text's nodes: it starts in the first node whose end
 * lies after its start and ends in the first node whose end lies at or after its end; null when
 * either is missing.
 */
export function boundsOf({ nodes, starts, ends }: FlatText, match: TextMatch): StaticRangeInit | null {
  const first = firstEndPast(ends, match.start, false);
  const last = firstEndPast(ends, match.end, true);
  if (first >= nodes.length || last >= nodes.length) return null;
  return {
    startContainer: nodes[first]!,
    startOffset: match.start - starts[first]!,
    endContainer: nodes[last]!,
    endOffset: match.end - starts[last]!,
  };
}

/**
 * A DOM range for every literal match of `query` in the rendered page under `root`, in document
 * order. A match may run across the text nodes of one paragraph, list item, cell, heading or code
 * block, never from one into the next; text inside formulas, diagrams and non-editable islands is
 * never found.
 */
export function findRangesInDom(root: Node, query: string, caseSensitive = false): Range[] {
  if (query === '') return [];
  const document = root.ownerDocument ?? (root as Document);
  const flat = flattenText(root);
  const ranges: Range[] = [];
  for (const match of findMatches(flat.text, query, caseSensitive)) {
    const bounds = boundsOf(flat, match);
    if (!bounds) continue;
    const range = document.createRange();
    range.setStart(bounds.startContainer, bounds.startOffset);
    range.setEnd(bounds.endContainer, bounds.endOffset);
    ranges.push(range);
  }
  return ranges;
}

/**
 * The matches of one find over a page, as offsets into the page's flat text: a range is made only
 * for the matches that are asked for, so a query with tens of thousands of matches costs one search
 * of the flat text and no work per match in the DOM. The ranges are static: the document keeps every
 * live range up to date on each change of any node, which with thousands of matches would make every
 * later change of the page (and of the editor beside it) slow. A static range holds only while the
 * page has not changed since the find.
 */
export interface PageMatches {
  readonly count: number;
  /** Where match `n` lies in the page; null when there is no match `n`. */
  range(n: number): StaticRange | null;
  /**
   * The matches [from, to) that start in the text from the start of `first` to the end of `last`
   * (both nodes of the page, `last` not before `first`), found by halving: no walk of the page.
   */
  startingIn(first: Node, last: Node): { from: number; to: number };
}
