// What a click on a link of the live preview does.

import { invoke, isDesktopShell } from '../../bridge';

export interface LinkClick {
  /** The link's `href` as written; null when it has none. */
  href: string | null;
  editable: boolean;
  alt: boolean;
  /** Ctrl or Meta held. */
  command: boolean;
}

export type LinkAction =
  /** The browser's default runs (no address). */
  | { kind: 'default' }
  /** The default is prevented and nothing more happens (the click only places the caret). */
  | { kind: 'caret' }
  | { kind: 'editAddress' }
  | { kind: 'heading'; id: string }
  | { kind: 'open'; url: string };

function decoded(text: string): string | undefined {
  try {
    return decodeURIComponent(text);
  } catch {
    return undefined;
  }
}

export function linkAction({ href, editable, alt, command }: LinkClick): LinkAction {
  if (!href) return { kind: 'default' };
  if (editable && alt) return { kind: 'editAddress' };
  if (editable && !command) return { kind: 'caret' };
  if (href.startsWith('#')) {
    const id = decoded(href.slice(1));
    return id === undefined ? { kind: 'caret' } : { kind: 'heading', id };
  }
  return { kind: 'open', url: href };
}

const BROWSER_OPENABLE = /^(https?:|mailto:)/i;

/**
 * Opens an address outside the page: through the shell's opener (whose scope refuses every
 * address but mailto, tel, http and https), or without the shell in a new browser window for web
 * and mail addresses only. Rejects with the opener's failure text.
 */
export async function openLinkAddress(url: string): Promise<void> {
  if (isDesktopShell()) {
    await invoke('plugin:opener|open_url', { url });
  } else if (BROWSER_OPENABLE.test(url)) {
    window.open(url, '_blank', 'noopener,noreferrer');
  }
}
