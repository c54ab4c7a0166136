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

// Which listed properties an element's copy can do without. A picture's elements are mostly spans,
// paragraphs and table cells whose values repeat their parent's or are the property's initial one;
// copying each of them made every element's copy a hundred declarations, and the picture's size and
// decoding time grew with them. Left out is only what the copy gets anyway:
// - an inherited property whose value is its parent's, on an element that the browser's own
//   stylesheet gives no value of that property (the copy inherits it from its parent's copy);
// - a property that the browser's own stylesheet never sets on such an element, at its initial value;
// - a border's width and colour where its style is none (nothing is drawn).

const INHERITED = new Set([
  'visibility', 'color', 'accent-color', 'font-family', 'font-size', 'font-style', 'font-weight', 'font-stretch',
  'font-kerning', 'font-variant-caps', 'font-variant-ligatures', 'font-variant-numeric', 'font-variant-east-asian',
  'font-feature-settings', 'font-variation-settings', 'font-optical-sizing', 'font-synthesis-weight',
  'font-synthesis-style', 'font-synthesis-small-caps', '-webkit-locale', 'line-height', 'letter-spacing',
  'word-spacing', 'text-align', 'text-indent', 'text-transform', 'text-underline-offset', 'text-rendering',
  'white-space', 'overflow-wrap', 'word-break', 'direction', 'list-style-type', 'list-style-position',
  'border-collapse', 'border-spacing', 'caption-side',
]);

/** Initial values, as computed styles give them, of properties no browser stylesheet sets on a plain element. */
const INITIAL: ReadonlyMap<string, readonly string[]> = new Map([
  ['position', ['static']],
  ['top', ['auto']],
  ['right', ['auto']],
  ['bottom', ['auto']],
  ['left', ['auto']],
  ['float', ['none']],
  ['clear', ['none']],
  ['min-width', ['auto', '0px']],
  ['min-height', ['auto', '0px']],
  ['max-width', ['none']],
  ['max-height', ['none']],
  ['border-top-left-radius', ['0px']],
  ['border-top-right-radius', ['0px']],
  ['border-bottom-right-radius', ['0px']],
  ['border-bottom-left-radius', ['0px']],
  ['opacity', ['1']],
  ['object-fit', ['fill']],
  ['table-layout', ['auto']],
  ['text-decoration-line', ['none']],
  ['text-decoration-style', ['solid']],
  ['text-decoration-thickness', ['auto']],
  ['border-top-style', ['none']],
  ['border-right-style', ['none']],
  ['border-bottom-style', ['none']],
  ['border-left-style', ['none']],
]);

/** Elements that the browser's own stylesheet styles by nothing but their display, margins and paddings. */
const PLAIN = new Set(['DIV', 'SPAN', 'P', 'LI', 'TR', 'TD', 'THEAD', 'TBODY', 'BLOCKQUOTE', 'ARTICLE', 'SECTION']);

const BORDER_PART = /^border-(top|right|bottom|left)-(width|color)$/;

/** How an element's copy would get a property anyway: from its parent, by default, or not at all. */
export interface StyleContext {
  tagName: string;
  value(name: string): string;
  parentValue(name: string): string;
}

/** Whether the picture's copy of an element must carry the property `name` itself. */
export function copyNeeds(name: string, element: StyleContext): boolean {
  if (!PLAIN.has(element.tagName)) return true;
  const value = element.value(name);
  if (INHERITED.has(name)) return value !== element.parentValue(name);
  if (INITIAL.get(name)?.includes(value)) return false;
  const border = BORDER_PART.exec(name);
  return !border || element.value(`border-${border[1]}-style`) !== 'none';
}

/**
 * Runs `body` while the page's computed styles give no `cssText`, and no value for a listed property
 * an element's copy can do without (`copyNeeds`). html-to-image copies a computed style's whole
 * `cssText` wherever an engine offers one (WebKit does), and its list of properties only where none
 * is offered (Chromium); without the text, every engine copies just the listed ones. The root of a
 * picture (a child of the page's body) carries every listed property, and so does every element
 * where `trim` is false.
 */
export async function withListedStyles<T>(body: () => Promise<T>, { trim = true } = {}): Promise<T> {
  const computed = window.getComputedStyle;
  window.getComputedStyle = (element: Element, pseudo?: string | null) => {
    const style = computed.call(window, element, pseudo);
    const parent = element.parentElement;
    const trimmed = trim && !pseudo && parent !== null && parent !== document.body;
    const parentStyle = trimmed ? computed.call(window, parent) : null;
    const context: StyleContext = {
      tagName: element.tagName,
      value: (name) => style.getPropertyValue(name),
      parentValue: (name) => parentStyle!.getPropertyValue(name),
    };
    return new Proxy(style, {
      get(target, key) {
        if (key === 'cssText') return '';
        if (key === 'getPropertyValue' && trimmed) {
          return (name: string) => (copyNeeds(name, context) ? target.getPropertyValue(name) : '');
        }
        const value: unknown = Reflect.get(target, key, target);
        return typeof value === 'function' ? value.bind(target) : value;
      },
    });
  };
  try {
    return await body();
  } finally {
    window.getComputedStyle = computed;
  }
}
