/** Gives the page's thread back for one turn of its event loop (input, painting, timers). */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
