// Printing a page text: a hidden frame shows the page and the system's print dialog prints the frame.

const PRINT_FRAME_TITLE = '打印文档';
const PRINT_FRAME_STYLE = 'position:fixed;left:-100000px;width:900px;height:1px;border:0';
// The longest a frame stays after its print request returned. Its "afterprint" usually ends it sooner,
// but not every engine sends one after a cancelled dialog.
const PRINT_FRAME_LIFETIME_MS = 60_000;

function loadPage(frame: HTMLIFrameElement, pageText: string): Promise<void> {
  return new Promise((resolve, reject) => {
    // Both handlers come first: the page may finish loading as soon as it is given.
    frame.addEventListener('load', () => resolve(), { once: true });
    frame.addEventListener('error', () => reject(new Error('打印页面无法加载')), { once: true });
    frame.srcdoc = pageText;
  });
}

/**
 * Prints `pageText` through the system's print dialog, and returns once the print request has been
 * made. The frame outlives the call: it goes after printing or at the latest a minute later, and at
 * once when this fails, so that a failed print leaves no copy of the document in the page.
 */
export async function printHtml(pageText: string): Promise<void> {
  const frame = document.createElement('iframe');
  frame.title = PRINT_FRAME_TITLE;
  frame.setAttribute('style', PRINT_FRAME_STYLE);
  document.body.append(frame);
  // Each frame removes only itself; a frame already gone stays gone.
  const removeFrame = () => frame.remove();

  try {
    await loadPage(frame, pageText);
    const frameWindow = frame.contentWindow;
    if (!frameWindow) throw new Error('无法打开打印页面');
    const page = frameWindow.document;
    if (page.fonts) await page.fonts.ready;
    await Promise.all(Array.from(page.images, (image) => image.decode()));
    frameWindow.addEventListener('afterprint', removeFrame, { once: true });
    frameWindow.focus();
    frameWindow.print();
  } catch (error) {
    removeFrame();
    throw error;
  }
  window.setTimeout(removeFrame, PRINT_FRAME_LIFETIME_MS);
}
