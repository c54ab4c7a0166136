// Whether a child of a page's root still holds exactly a given HTML, without serialising it again
// while nothing inside it changed. Serialising every block wrapper of a 1 MB document takes about
// 20 ms; the live preview writes its page back on every keystroke, when one block changed.
//
// A child whose inner HTML was found equal to a text keeps that text until a mutation reaches its
// subtree. Every change to a connected subtree produces a record whose target is inside it, and a
// node taken out produces one on its old parent, so climbing from each record's target (and each
// added node) to the root's child finds every child that may differ.

const confirmed = new WeakMap<Node, { root: Element; html: string }>();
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

/** Whether the inner HTML of `child`, a child of the watched `root`, is exactly `html`. */
export function holdsExactly(root: Element, child: Element, html: string): boolean {
  const known = confirmed.get(child);
  if (known?.root === root && known.html === html) return true;
  if (child.innerHTML !== html) return false;
  confirmed.set(child, { root, html });
  return true;
}
