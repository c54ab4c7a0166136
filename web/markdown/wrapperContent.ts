// Which block wrappers of a page still hold exactly the HTML last found in them, without reading or
// serialising them again. Reading a wrapper's inner HTML costs as much as the wrapper holds: a 1 MB
// page takes about 20 ms to read whole, and the live preview both captures its wrappers after every
// render and writes its page back on every keystroke, when one block changed.
//
// A wrapper keeps its finding until a mutation reaches its subtree (its own attributes included),
// unless the page made that mutation itself (`pageChange`): what the page does to a block after its
// capture (a failed image's class, heading ids) is no edit of the user's. A wrapper the render only
// renumbers (its index and lines) keeps its finding under the new index, so a render that moves
// every block below an edit reads none of them again.
// Every change to a connected subtree produces a record whose target is inside it, and a node taken
// out produces one on its old parent, so climbing from each record's target (and each added node) to
// the root's child finds every child that may differ.

/** What a wrapper was last found to hold: the block at `index` of the last render, with `html`. */
export interface WrapperFinding {
  index: number;
  html: string;
}

export class WrapperWatch {
  private readonly findings = new WeakMap<Element, WrapperFinding>();
  private readonly observer = new MutationObserver((records) => this.forget(records));

  constructor(private readonly root: Element) {
    this.observer.observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
  }

  private childOfRoot(node: Node | null): Node | null {
    while (node && node.parentNode !== this.root) node = node.parentNode;
    return node;
  }

  /**
   * Whether `record` only renumbers a wrapper (the render moves kept wrappers to their new index and
   * lines): the wrapper's content is unchanged, and its finding follows the new index.
   */
  private renumbers(record: MutationRecord): boolean {
    const wrapper = record.target;
    if (record.type !== 'attributes' || wrapper.parentNode !== this.root || !(wrapper instanceof Element)) return false;
    if (record.attributeName === 'data-source-line' || record.attributeName === 'data-source-end') return true;
    if (record.attributeName !== 'data-quillbay-block') return false;
    const finding = this.findings.get(wrapper);
    const index = wrapper.getAttribute('data-quillbay-block');
    if (finding && index !== null && /^\d+$/.test(index)) this.findings.set(wrapper, { index: Number(index), html: finding.html });
    else this.findings.delete(wrapper);
    return true;
  }

  private forget(records: MutationRecord[]): void {
    for (const record of records) {
      if (this.renumbers(record)) continue;
      for (const node of [record.target, ...Array.from(record.addedNodes)]) {
        const child = this.childOfRoot(node);
        if (child instanceof Element) this.findings.delete(child);
      }
    }
  }

  /** Takes in the mutations made so far now, rather than at the next microtask. */
  update(): void {
    this.forget(this.observer.takeRecords());
  }

  /**
   * Runs a change the page makes to its own wrappers: the wrappers it reaches keep their findings.
   * Mutations made before it (the user's) are taken in first, so they still count.
   */
  pageChange(change: () => void): void {
    this.update();
    try {
      change();
    } finally {
      this.observer.takeRecords();
    }
  }

  /** What `child` was last found to hold, while nothing has changed it since (as of the last `update`). */
  finding(child: Element): WrapperFinding | undefined {
    return this.findings.get(child);
  }

  /** Records that `child` now holds `html`, the block at `index`. */
  remember(child: Element, index: number, html: string): void {
    this.findings.set(child, { index, html });
  }

  /** Whether `child` holds exactly `html`; a match is remembered for the block `index`. */
  holdsExactly(child: Element, index: number, html: string): boolean {
    if (child.innerHTML !== html) return false;
    this.remember(child, index, html);
    return true;
  }

  /** The element children of the root without a finding (changed or added since); brings the record up to date. */
  changed(): Element[] {
    this.update();
    return Array.from(this.root.children).filter((child) => !this.findings.has(child));
  }

  disconnect(): void {
    this.observer.disconnect();
    watches.delete(this.root);
  }
}

const watches = new WeakMap<Element, WrapperWatch>();

/** The one watch over `root`, started at the first call and brought up to date at every later one. */
export function watchWrappers(root: Element): WrapperWatch {
  let watch = watches.get(root);
  if (watch) watch.update();
  else watches.set(root, (watch = new WrapperWatch(root)));
  return watch;
}
