// Find in the live preview over the whole document's rendered text, not only the blocks that hold
// their html now: a block's text comes from its wrapper while it is filled, and otherwise from its
// rendered html read off the page. A match lies in one block; ranges exist only for the matches in
// filled blocks, which is where the highlight and the selection go.
import { boundsOf, findMatches, firstIndexWhere, flattenText, type FlatText, type PageMatches } from '../../markdown/find';

export interface FindableBlocks {
  readonly count: number;
  /** The block's wrapper while it holds its html and the user may have changed it; else undefined. */
  liveWrapper(index: number): Element | undefined;
  /** The wrapper of a block while it is filled. */
  filledWrapper(index: number): Element | undefined;
  /** The block's rendered html, when it is known. */
  html(index: number): string | undefined;
}

export interface BlockMatches extends PageMatches {
  /** The block that match `n` lies in. */
  blockOf(n: number): number;
  /** Whether every block's text was known: otherwise the count covers only those. */
  readonly complete: boolean;
}

/** The text of rendered html, as the find reads it on the page. */
function textOfHtml(html: string): string {
  const holder = document.createElement('template');
  holder.innerHTML = html;
  return flattenText(holder.content).text;
}

interface JoinedText {
  text: string;
  /** starts[i] is where block i's text begins in `text`; starts[count] its length plus one. */
  starts: number[];
  complete: boolean;
}

const blockIndex = (node: Node) => Number((node as Element).getAttribute?.('data-quillbay-block'));

export function createBlockFinder(blocks: FindableBlocks) {
  // Texts of html read off the page, by html: a query typed a letter at a time reads nothing again.
  const texts = new Map<string, string>();
  let joined: JoinedText | null = null;
  const flats = new WeakMap<Node, FlatText>();

  function textOf(index: number): string | undefined {
    const live = blocks.liveWrapper(index);
    if (live) return flattenText(live).text;
    const html = blocks.html(index);
    if (html === undefined) return undefined;
    let text = texts.get(html);
    if (text === undefined) texts.set(html, (text = textOfHtml(html)));
    return text;
  }

  function join(): JoinedText {
    const pieces: string[] = [];
    const starts: number[] = [];
    let length = 0;
    let complete = true;
    for (let index = 0; index < blocks.count; index++) {
      const text = textOf(index);
      if (text === undefined) complete = false;
      starts.push(length);
      pieces.push(text ?? '');
      length += (text?.length ?? 0) + 1;
    }
    starts.push(length);
    // Blocks apart by a line break, as text blocks are on the page: no match runs from one into the next.
    return { text: pieces.join('\n'), starts, complete };
  }

  /** The flat text of a filled block's wrapper, kept while the wrapper holds the same nodes. */
  function flatOf(wrapper: Element): FlatText | undefined {
    const first = wrapper.firstChild;
    if (!first) return undefined;
    let flat = flats.get(first);
    if (!flat) flats.set(first, (flat = flattenText(wrapper)));
    return flat;
  }

  function find(query: string, caseSensitive = false): BlockMatches {
    joined ??= join();
    const { text, starts, complete } = joined;
    const blockAt = (offset: number) => firstIndexWhere(starts.length, (index) => starts[index]! > offset) - 1;
    const found = findMatches(text, query, caseSensitive).filter((match) => blockAt(match.start) === blockAt(Math.max(match.start, match.end - 1)));
    const blockOf = (n: number) => blockAt(found[n]!.start);
    const firstMatchOf = (index: number) => firstIndexWhere(found.length, (n) => found[n]!.start >= starts[index]!);
    return {
      count: found.length,
      complete,
      blockOf,
      range(n) {
        const match = found[n];
        if (!match) return null;
        const index = blockOf(n);
        const wrapper = blocks.filledWrapper(index);
        const flat = wrapper && flatOf(wrapper);
        const start = starts[index]!;
        const bounds = flat && boundsOf(flat, { start: match.start - start, end: match.end - start });
        return bounds ? new StaticRange(bounds) : null;
      },
      startingIn(first, last) {
        return { from: firstMatchOf(blockIndex(first)), to: firstMatchOf(blockIndex(last) + 1) };
      },
    };
  }

  return {
    find,
    /** The page's blocks or the user's text changed: the next find reads the texts again. */
    stale(): void {
      joined = null;
    },
  };
}
