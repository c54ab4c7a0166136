import { invoke, isDesktopShell } from '../bridge';
import { authorProfileUrl } from './appInfo';

/**
 * Opens the author's page: with the shell in the system's default handler, else in a new browsing
 * context that cannot reach back into this page.
 */
export async function openAuthorProfile(): Promise<void> {
  if (isDesktopShell()) {
    await invoke('plugin:opener|open_url', { url: authorProfileUrl });
    return;
  }
  window.open(authorProfileUrl, '_blank', 'noopener,noreferrer');
}
