// The external-change dialog of the real program: its text, and its buttons once it is at rest.
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

// The dialog's text, or null while it is not shown.
export const conflictDialog = (driver) =>
  driver.executeScript(`const card = [...document.querySelectorAll('.n-card.medium-modal')]
      .find((c) => c.querySelector('.n-card-header__main')?.textContent === '文件已被外部修改');
    return card ? card.innerText : null;`);

// A button of the dialog once it has come to rest (no animation runs and it stays put across two
// frames): while it still moves, a click can miss.
export async function conflictButton(driver, label) {
  await waitFor(
    () =>
      driver.executeAsyncScript(
        `const [label, done] = arguments;
         const find = () => [...document.querySelectorAll('.n-card.medium-modal button')].find((b) => b.textContent.trim() === label);
         const before = find()?.getBoundingClientRect();
         requestAnimationFrame(() => requestAnimationFrame(() => {
           const after = find()?.getBoundingClientRect();
           const still = !!before && !!after && before.x === after.x && before.y === after.y &&
             before.width === after.width && before.height === after.height;
           done(still && document.getAnimations().every((a) => a.playState !== 'running'));
         }));`,
        label,
      ),
    { what: `the dialog's "${label}" to come to rest` },
  );
  return driver.findElement(By.xpath(`//div[contains(@class,'medium-modal')]//button[normalize-space(.)='${label}']`));
}
