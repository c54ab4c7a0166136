// Line breaks as the Markdown modules count them: CR LF and lone CR read as LF.

/** Every CR LF and lone CR as LF. */
export function normalizeLineBreaks(text: string): string {
  return text.includes('\r') ? text.replace(/\r\n?/g, '\n') : text;
}
