/** The URL under which the web view loads a local file: the whole path percent-encoded. */
export function convertFileSrc(path: string, protocol = 'asset'): string {
  return `${protocol}://localhost/${encodeURIComponent(path)}`;
}
