/** Text made safe as HTML element content: "&", "<" and ">" escaped, in that order. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}
