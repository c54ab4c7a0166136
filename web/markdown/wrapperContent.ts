// Whether a block wrapper of a page still holds exactly its block's HTML, without reading or
// serialising it again while nothing inside it changed. Serialising every block wrapper of a 1 MB
// document takes about 20 ms; the live preview writes its page back on every keystroke, when one
// block changed.
//
// A wrapper found to hold a block's HTML keeps that finding until a mutation reaches its subtree
// (its own attributes included). Every change to a connected subtree produces a record whose target is inside it, and a
// node taken out produces one on its old parent, so climbing from each record's target (and each
// added node) to the root's child finds every child that may differ.

interface Finding {
  root: Element;
  index: number;
  html: string;
}

const confirmed = new WeakMap<Node, Finding>();
const observers = new WeakMap<Element, MutationObserver>();

function childOfRoot(root: Element, node: Node | null): Node | null {
  while (node && node.parentNode !== root) node = node.parentNode;
  return node;
}

function forgetChanged(root: Element, records: MutationRecord[]): void {
  for (const record of records) {
    for (const node of [record.target, ...Array.from(record.addedNodes)]) {
      const child = childOfRoot(root, node);
      if (child) confirmed.delete(child);
    }
  }
}

/** Starts (or brings up to date) the watch over `root`; call it before the comparisons of one pass. */
export function watchRoot(root: Element): void {
  const observer = observers.get(root);
  if (observer) {
    forgetChanged(root, observer.takeRecords());
    return;
  }
  const watching = new MutationObserver((records) => forgetChanged(root, records));
  watching.observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
  observers.set(root, watching);
}

/** The block index and HTML that `child` of the watched `root` was last found to hold, while nothing changed it since. */
export function unchangedFinding(root: Element, child: Element): Finding | undefined {
  const known = confirmed.get(child);
  return known?.root === root ? known : undefined;
}

/** Whether `child` of the watched `root` holds exactly `html`; a match is remembered for the block `index`. */
export function holdsExactly(root: Element, child: Element, index: number, html: string): boolean {
  if (child.innerHTML !== html) return false;
  confirmed.set(child, { root, index, html });
  return true;
}
