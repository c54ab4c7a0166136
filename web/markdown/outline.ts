/** One heading of a document, in text order. */
export interface OutlineItem {
  /** The heading's id on the rendered page. */
  id: string;
  /** The heading's plain text. */
  text: string;
  /** The heading's depth, 1 to 6. */
  level: number;
  /** 0-based number of the heading's first line in the text. */
  line: number;
}

/** The headings of a Markdown text. Heading extraction arrives with the Markdown engine. */
export function extractOutline(_markdown: string): OutlineItem[] {
  return [];
}
