// The computed style properties a picture of the export article copies onto each element. html-to-image
// copies every computed property by default — some four hundred an element, most of them at their
// initial values — which made a long article's picture tens of megabytes of SVG. Only these shape the
// look of rendered Markdown (its stylesheet, the math stylesheet, the browser's own rules for the
// elements a rendering holds); the picture's document applies the browser's own rules once more.

export const PICTURE_STYLE_PROPERTIES: readonly string[] = [
  'display', 'position', 'top', 'right', 'bottom', 'left', 'float', 'clear', 'box-sizing',
  'width', 'height', 'min-width', 'min-height', 'max-width', 'max-height',
  'margin-top', 'margin-right', 'margin-bottom', 'margin-left',
  'padding-top', 'padding-right', 'padding-bottom', 'padding-left',
  'border-top-width', 'border-right-width', 'border-bottom-width', 'border-left-width',
  'border-top-style', 'border-right-style', 'border-bottom-style', 'border-left-style',
  'border-top-color', 'border-right-color', 'border-bottom-color', 'border-left-color',
  'border-top-left-radius', 'border-top-right-radius', 'border-bottom-right-radius', 'border-bottom-left-radius',
  'border-collapse', 'border-spacing', 'table-layout', 'caption-side',
  'overflow-x', 'overflow-y', 'vertical-align', 'visibility', 'opacity', 'object-fit',
  'background-color', 'color', 'accent-color',
  'font-family', 'font-size', 'font-style', 'font-weight', 'font-stretch', 'font-kerning',
  'font-variant-caps', 'font-variant-ligatures', 'font-variant-numeric', 'font-variant-east-asian',
  'font-feature-settings', 'font-variation-settings', 'font-optical-sizing',
  'font-synthesis-weight', 'font-synthesis-style', 'font-synthesis-small-caps',
  // The language decides which faces the text falls back to (Latin letters in a Chinese face or not).
  '-webkit-locale',
  'line-height', 'letter-spacing', 'word-spacing', 'text-align', 'text-indent', 'text-transform',
  'text-decoration-line', 'text-decoration-style', 'text-decoration-color', 'text-decoration-thickness',
  'text-underline-offset', 'text-rendering', 'white-space', 'overflow-wrap', 'word-break', 'direction',
  'list-style-type', 'list-style-position',
];

/**
 * Runs `body` while the page's computed styles give no `cssText`. html-to-image copies a computed
 * style's whole `cssText` wherever an engine offers one (WebKit does), and its list of properties only
 * where none is offered (Chromium); without the text, every engine copies just the listed ones.
 */
export async function withListedStyles<T>(body: () => Promise<T>): Promise<T> {
  const computed = window.getComputedStyle;
  window.getComputedStyle = (element: Element, pseudo?: string | null) =>
    new Proxy(computed.call(window, element, pseudo), {
      get(style, key) {
        if (key === 'cssText') return '';
        const value: unknown = Reflect.get(style, key, style);
        return typeof value === 'function' ? value.bind(style) : value;
      },
    });
  try {
    return await body();
  } finally {
    window.getComputedStyle = computed;
  }
}
