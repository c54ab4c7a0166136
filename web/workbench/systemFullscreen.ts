import { isDesktopShell, isFullscreen, setFullscreen } from '../bridge';

/**
 * Flips the window's own full screen (the status bar button). Without the desktop bridge nothing
 * happens; a failing window call is not reported and the window stays as it was.
 */
export async function toggleSystemFullscreen(): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    await setFullscreen(!(await isFullscreen()));
  } catch {
    // the window keeps its state
  }
}
