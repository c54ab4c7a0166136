// A long export leaves the window to the user: while a 1 MB document is exported in each format, keys
// typed into another tab all reach that tab's text before the export has finished.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { clickAtRest, waitFor } from './harness.mjs';
import { startExporting } from './exporting.mjs';
import { SOURCE_INPUT, sourceText } from './sourceEditor.mjs';
import { generateMarkdown } from '../../scripts/lib/markdownCorpus.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { By, Key } = createRequire(join(here, '../../web/package.json'))('selenium-webdriver');

const FORMATS = [
  ['html', 'HTML (.html)'],
  ['doc', 'Word (.doc)'],
  ['pdf', 'PDF（图片版）'],
  ['png', '图片 (.png)'],
];

let session;

before(async () => {
  session = await startExporting({ 'notes.md': 'Notes\n', 'long.md': generateMarkdown({ bytes: 1_000_000 }) });
});

after(async () => {
  await session?.close();
});

for (const [extension, format] of FORMATS) {
  test(`every key typed into another tab arrives while the ${extension} export of 1 MB runs`, async () => {
    const { driver } = session.app;
    await session.activate('long.md');
    await waitFor(async () => (await session.messages()).length === 0, { what: 'the messages to fade', timeoutMs: 20000 });
    await session.choose(format, extension === 'png' ? '长图自适应' : undefined);
    session.answerDialogs({ path: join(session.out, `long.${extension}`) });
    await session.pressExport();
    // The dialog may close while its export goes on.
    await clickAtRest(driver, '.compact-modal .modal-actions button', '取消');
    await waitFor(async () => !(await session.dialogShown()), { what: 'the dialog to close', timeoutMs: 20000 });
    await session.activate('notes.md');
    const area = await driver.findElement(By.css(SOURCE_INPUT));
    await area.click();
    await area.sendKeys(Key.chord(Key.CONTROL, Key.END));
    const typed = ` ${extension}-keys`;
    await area.sendKeys(typed);
    await waitFor(async () => (await sourceText(driver)).endsWith(typed), { what: 'the typed keys', timeoutMs: 60000 });
    const messages = await session.messages();
    assert.ok(!messages.some((text) => text.startsWith('导出')), `the export was still running: ${messages.join()}`);
    const shown = await waitFor(
      async () => (await session.messages()).find((text) => text.startsWith('导出')),
      { what: `the ${extension} export`, timeoutMs: 600000, intervalMs: 500 },
    );
    assert.equal(shown, '导出完成');
    assert.ok((await sourceText(driver)).startsWith('Notes\n'), 'the typed tab keeps its text');
  });
}
