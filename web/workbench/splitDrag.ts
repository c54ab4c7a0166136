// Dragging the split handle between the source editor and the preview.
import { SPLIT_RATIO_RANGE } from '../store/settings';

/** The source column's share of the editing area, in percent, for a pointer at `x`; fractions kept. */
export function splitRatioAt(x: number, area: { left: number; width: number }): number {
  const ratio = ((x - area.left) / area.width) * 100;
  return Math.min(SPLIT_RATIO_RANGE.max, Math.max(SPLIT_RATIO_RANGE.min, ratio));
}

export interface SplitDragTarget {
  /** The editing area, when it exists. */
  area(): Element | null;
  /** Sets the ratio in memory only; the columns follow at once. */
  follow(ratio: number): void;
  /** Stores the ratio the drag ended with; called once a drag. */
  store(): void;
}

/**
 * Starts a drag at a pointer-down on the handle. The drag follows the moves and ends, storing
 * once, at the pointer-up anywhere in the window — and also when the pointer is taken away without
 * one (a context menu opened by a right-click mid-drag takes the pointer: the page then sees a blur,
 * a pointer-cancel or moves without the primary button, but never the pointer-up).
 *
 * The columns follow the latest move once a frame, which is all the screen shows: WebKitGTK hands
 * the page every move, and each ratio set lays both editors out again, which on a long document
 * takes longer than the moves are apart.
 */
export function startSplitDrag(target: SplitDragTarget): void {
  const area = target.area();
  if (!area) return;

  let pendingX: number | null = null;
  let frame = 0;
  const followLatest = () => {
    frame = 0;
    if (pendingX === null) return;
    target.follow(splitRatioAt(pendingX, area.getBoundingClientRect()));
    pendingX = null;
  };
  const move = (event: PointerEvent) => {
    if ((event.buttons & 1) === 0) {
      end();
      return;
    }
    pendingX = event.clientX;
    frame ||= requestAnimationFrame(followLatest);
  };
  const end = () => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', end);
    window.removeEventListener('pointercancel', end);
    window.removeEventListener('blur', end);
    if (frame) cancelAnimationFrame(frame);
    followLatest();
    target.store();
  };
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', end);
  window.addEventListener('pointercancel', end);
  window.addEventListener('blur', end);
}
