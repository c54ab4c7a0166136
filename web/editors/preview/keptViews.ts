// What the live preview keeps of a tab it leaves: the blocks of the text it showed, their heights,
// the html known for them and where the view was. Switching back to the tab shows that page again
// at once, filling only the view, instead of rendering the whole document anew.
import type { RenderedBlock } from '../../markdown/blocks';
import type { BlockCache } from './blockPage';

export interface KeptView {
  /** The `content` the blocks stand for (null when the page held edits of its own), and the file. */
  content: string | null;
  filePath: string | null;
  blocks: RenderedBlock[];
  heights: number[];
  cache: BlockCache;
  definitions: string;
  headingIds: Map<number, string[]>;
  scrollTop: number;
}

// The views of the last few tabs left; a tab further back renders afresh.
const KEPT_TABS = 6;
const kept = new Map<string, KeptView>();

export function keepView(tabId: string, view: KeptView): void {
  kept.delete(tabId);
  kept.set(tabId, view);
  for (const oldest of kept.keys()) {
    if (kept.size <= KEPT_TABS) break;
    kept.delete(oldest);
  }
}

/** The view kept for the tab; it is given out once. */
export function takeView(tabId: string): KeptView | undefined {
  const view = kept.get(tabId);
  kept.delete(tabId);
  return view;
}
