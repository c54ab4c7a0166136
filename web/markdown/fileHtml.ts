// HTML that goes into the Markdown as it stands (a table that pipes cannot hold, an underline), as
// the file should hold it: without what the page added for itself. An image gets back the reference
// the document wrote in place of the address the page resolved it to, and loses its load-failure
// class; no internal `data-quillbay-*` attribute reaches the file.

const INTERNAL_ATTRIBUTE = 'data-quillbay-';
const IMAGE_ERROR_CLASS = 'quillbay-image-error';

function restore(element: Element): void {
  if (element.tagName === 'IMG' && element.hasAttribute('data-quillbay-image')) {
    const reference = element.getAttribute('data-quillbay-image')!;
    // An image written without an address was given an empty one.
    if (reference) element.setAttribute('src', reference);
    else element.removeAttribute('src');
    element.classList.remove(IMAGE_ERROR_CLASS);
    if (element.getAttribute('class') === '') element.removeAttribute('class');
  }
  for (const name of element.getAttributeNames()) {
    if (name.startsWith(INTERNAL_ATTRIBUTE)) element.removeAttribute(name);
  }
}

/** The outer HTML of `element` as the file holds it. */
export function fileHtml(element: Element): string {
  const copy = element.cloneNode(true) as Element;
  restore(copy);
  copy.querySelectorAll('*').forEach(restore);
  return copy.outerHTML;
}
