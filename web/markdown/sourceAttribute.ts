// The codec of the attributes that carry a formula's or a diagram's source through the page.

/**
 * The percent encoding of a URI component. A lone surrogate would make the encoder throw and fail the
 * whole render (an imported Word document can carry one), so it is written as U+FFFD first.
 */
export function encodeSourceAttribute(text: string): string {
  return encodeURIComponent(text.toWellFormed());
}

/** Percent decoding to UTF-8; a value that does not decode comes back unchanged. */
export function decodeSourceAttribute(value: string): string {
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}
