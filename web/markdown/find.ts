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
interface FlatText {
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
function flattenText(root: Node): FlatText {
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

/** The boundary points of every match of `query` in the flat text of a page. */
function* matchBounds({ text, nodes, starts, ends }: FlatText, query: string, caseSensitive: boolean) {
  // Matches come in text order, so both node pointers only move forward: one pass over the nodes.
  let first = 0;
  let last = 0;
  for (const match of findMatches(text, query, caseSensitive)) {
    while (first < nodes.length && ends[first]! <= match.start) first += 1;
    if (last < first) last = first;
    while (last < nodes.length && ends[last]! < match.end) last += 1;
    if (last >= nodes.length) continue;
    yield {
      startContainer: nodes[first]!,
      startOffset: match.start - starts[first]!,
      endContainer: nodes[last]!,
      endOffset: match.end - starts[last]!,
    };
  }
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
  return [...matchBounds(flattenText(root), query, caseSensitive)].map((bounds) => {
    const range = document.createRange();
    range.setStart(bounds.startContainer, bounds.startOffset);
    range.setEnd(bounds.endContainer, bounds.endOffset);
    return range;
  });
}

/**
 * `findRangesInDom` over one page that keeps the page's flat text until the page changes. Its
 * ranges are static: the document keeps every live range up to date on each change of any node,
 * which with thousands of matches makes every later change of the page (and of the editor beside
 * it) slow. A static range holds only if the page has not changed since the find.
 */
export interface PageFinder {
  find(query: string, caseSensitive?: boolean): StaticRange[];
  disconnect(): void;
}

/**
 * A finder for the page under `root`. Walking a large page costs far more than searching its flat
 * text, and a query typed a letter at a time searches the same page again and again; any change of
 * the page's nodes, texts or the attributes that hide text from the find walks it anew.
 */
export function createPageFinder(root: Node): PageFinder {
  let flat: FlatText | null = null;
  const observer = new MutationObserver(() => {
    flat = null;
  });
  observer.observe(root, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeFilter: ['class', 'contenteditable'],
  });
  return {
    find(query, caseSensitive = false) {
      // Changes made in this very task have not reached the observer's callback yet.
      if (observer.takeRecords().length > 0) flat = null;
      if (query === '') return [];
      flat ??= flattenText(root);
      return [...matchBounds(flat, query, caseSensitive)].map((bounds) => new StaticRange(bounds));
    },
    disconnect() {
      observer.disconnect();
      flat = null;
    },
  };
}
