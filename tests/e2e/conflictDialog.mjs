// The external-change dialog of the real program: its text, and its buttons once it is at rest.
import { restingElement } from './harness.mjs';

// The dialog's text, or null while it is not shown.
export const conflictDialog = (driver) =>
  driver.executeScript(`const card = [...document.querySelectorAll('.n-card.medium-modal')]
      .find((c) => c.querySelector('.n-card-header__main')?.textContent === '文件已被外部修改');
    return card ? card.innerText : null;`);

// A button of the dialog once it has come to rest (no animation runs and it stays put across two
// frames): while it still moves, a click can miss.
export function conflictButton(driver, label) {
  return restingElement(
    driver,
    `const [label] = args;
     return [...document.querySelectorAll('.n-card.medium-modal button')].find((b) => b.textContent.trim() === label);`,
    [label],
    `the dialog's "${label}"`,
  );
}
