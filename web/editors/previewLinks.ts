// What a click on a link of the read-only preview does, decided from its address alone.

export type LinkAction =
  | { kind: 'heading'; id: string }
  | { kind: 'opener'; url: string }
  | { kind: 'window'; url: string }
  | { kind: 'nothing' };

const BROWSER_OPENS = /^(https?:|mailto:)/i;

function percentDecoded(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

/**
 * "#" addresses jump to a heading (nowhere when the rest does not decode); in the desktop shell
 * every other address goes to the opener, whose scope refuses what it must; in a browser only web
 * and mail addresses open, in a new window.
 */
export function linkAction(href: string, inDesktopShell: boolean): LinkAction {
  if (href.startsWith('#')) {
    const id = percentDecoded(href.slice(1));
    return id === null ? { kind: 'nothing' } : { kind: 'heading', id };
  }
  if (inDesktopShell) return { kind: 'opener', url: href };
  return BROWSER_OPENS.test(href) ? { kind: 'window', url: href } : { kind: 'nothing' };
}
