// Heading ids: in-page links, the outline and the preview's heading jumps rely on them.

const TAG = /<[^>]+>/g;
const SEPARATORS = /[^\p{L}\p{N}]+/gu;
const EDGE_DASH = /^-|-$/g;

/** The id base of a heading, from its text content and its 0-based number among all headings. */
export function headingSlug(text: string, index: number): string {
  const base = text.toLowerCase().trim().replace(TAG, '').replace(SEPARATORS, '-').replace(EDGE_DASH, '');
  return base || `section-${index}`;
}

/** Counts repeated id bases in document order: the first keeps its base, the next get "-1", "-2", … */
export function createHeadingIdCounter(): (text: string, index: number) => string {
  const counts = new Map<string, number>();
  return (text, index) => {
    const base = headingSlug(text, index);
    const seen = counts.get(base) ?? 0;
    counts.set(base, seen + 1);
    return seen === 0 ? base : `${base}-${seen}`;
  };
}

export const HEADING_SELECTOR = 'h1,h2,h3,h4,h5,h6';

/** Sets the id of every heading inside the root, numbered across all levels; old ids are replaced. */
export function assignHeadingIds(root: ParentNode): void {
  const idFor = createHeadingIdCounter();
  root.querySelectorAll(HEADING_SELECTOR).forEach((heading, index) => {
    const id = idFor(heading.textContent ?? '', index);
    // Only a changed id is written: the live preview takes every change to a block as an edit of it.
    if (heading.id !== id) heading.id = id;
  });
}
