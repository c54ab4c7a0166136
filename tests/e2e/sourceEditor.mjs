// How the end-to-end suites and the benchmarks reach the source editor of the real page: its
// editable content element for typing and reading, and the pane's exposed members for the calls
// the workbench makes (selectRange, scrollToLine, getView, ...).

/** The element that takes the keyboard: the editor's editable content. */
export const SOURCE_INPUT = '.editor-pane .cm-content';

/**
 * A page script that answers the text the source editor shows: its drawn lines, without the
 * placeholder, joined with `arguments[0]` (LF unless given). Every line of a short document is drawn.
 */
export const SOURCE_TEXT_SCRIPT = `
  const content = document.querySelector('.editor-pane .cm-content');
  if (!content) return null;
  const lineText = (line) => [...line.childNodes]
    .filter((node) => !(node.classList && node.classList.contains('cm-placeholder')))
    .map((node) => node.textContent).join('');
  return [...content.querySelectorAll('.cm-line')].map(lineText).join(arguments[0] ?? '\\n');`;

/** The same as an expression, for a larger script. */
export const SOURCE_TEXT_EXPRESSION = `(function () { ${SOURCE_TEXT_SCRIPT} }).call(null)`;

/** The source editor's text as it shows it, or null while there is none. */
export const sourceText = (driver, lineBreak = '\n') => driver.executeScript(SOURCE_TEXT_SCRIPT, lineBreak);

/**
 * A page script fragment that defines `pane`: the exposed members of the mounted source editor,
 * found as the component whose root element is the pane's section (walking the app's rendered tree).
 */
export const FIND_PANE = `
  const root = document.querySelector('.editor-pane');
  const visit = (vnode) => {
    if (!vnode || typeof vnode !== 'object') return null;
    const component = vnode.component;
    if (component) {
      if (component.exposed && component.subTree && component.subTree.el === root) return component.exposed;
      return visit(component.subTree);
    }
    if (vnode.suspense) return visit(vnode.suspense.activeBranch);
    if (Array.isArray(vnode.children)) {
      for (const child of vnode.children) {
        const found = visit(child);
        if (found) return found;
      }
    }
    return null;
  };
  const pane = root && visit(document.querySelector('#app')._vnode);`;

/** Calls the source editor's exposed member `name` with `args` in the page and answers its result. */
export function callPane(driver, name, ...args) {
  return driver.executeScript(
    `${FIND_PANE}
     if (!pane) throw new Error('no source editor');
     return pane[arguments[0]](...arguments[1]);`,
    name,
    args,
  );
}
