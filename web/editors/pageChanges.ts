// Which block wrappers of the live preview's page have changed since their html was last
// captured. Reading a wrapper's inner HTML costs as much as the wrapper holds, and a 5 MB page
// holds tens of thousands; a wrapper that no mutation has reached since its capture still holds
// exactly its captured html, so only the others need reading after a render.

export class PageChanges {
  private readonly unchanged = new WeakSet<Element>();
  private readonly observer: MutationObserver;

  constructor(private readonly article: HTMLElement) {
    this.observer = new MutationObserver((records) => this.note(records));
    this.observer.observe(article, { subtree: true, childList: true, characterData: true, attributes: true });
  }

  /** The child of the article that holds `node`, when `node` lies below one. */
  private wrapperOf(node: Node): Element | undefined {
    let current: Node | null = node;
    while (current && current.parentNode !== this.article) current = current.parentNode;
    return current instanceof Element ? current : undefined;
  }

  private note(records: MutationRecord[]): void {
    for (const record of records) {
      if (record.target === this.article) continue; // wrappers added or removed: new ones were never captured
      const wrapper = this.wrapperOf(record.target);
      if (wrapper) this.unchanged.delete(wrapper);
    }
  }

  /** Takes in the mutations made so far now, rather than at the next microtask. */
  update(): void {
    this.note(this.observer.takeRecords());
  }

  /** Whether `wrapper` still holds exactly the html captured from it, as of the last `update` or `changed`. */
  isUnchanged(wrapper: Element): boolean {
    return this.unchanged.has(wrapper);
  }

  /** The children of the article that changed, or were added, since their capture; brings the record up to date. */
  changed(): Element[] {
    this.update();
    return Array.from(this.article.children).filter((wrapper) => !this.unchanged.has(wrapper));
  }

  /** Records that `wrapper` now holds its captured html. */
  captured(wrapper: Element): void {
    this.unchanged.add(wrapper);
  }

  disconnect(): void {
    this.observer.disconnect();
  }
}
