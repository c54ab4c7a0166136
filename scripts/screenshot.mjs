// Takes the README's picture of the workbench from the real program: the test build under Xvfb
// (through the end-to-end harness), a sample document opened from the command line, the split layout
// with the source editor and the rendered preview side by side. Run it again when the look changes:
//   node scripts/screenshot.mjs [output.png]        (default docs/workbench.png)
// QUILLBAY_BIN names the build to photograph (default build/test/src/quillbay, made by `make build-test`).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
process.env.QUILLBAY_BIN ??= join(root, 'build/test/src/quillbay');
const { launchQuillbay, makeHome, waitFor } = await import('../tests/e2e/harness.mjs');

const output = resolve(process.argv[2] ?? join(root, 'docs/workbench.png'));

const DOCUMENT = `# Harbour survey

Notes from the **spring survey** of the bay, kept as plain Markdown and saved as you type.

## Soundings

| Buoy | Depth (m) | Bottom |
| :--- | ---: | :--- |
| North pier | 7.2 | sand |
| Channel | 11.8 | mud |
| Old slip | 3.4 | rock |

## To do

- [x] Chart the channel
- [ ] Photograph the ==old slip==
- [ ] Send the figures to the harbour office

## Tide

The height follows $h(t) = h_0 + a \\cos(\\omega t)$, with the range

$$
a = \\frac{h_{\\max} - h_{\\min}}{2}
$$

> Soundings are taken at low water.

\`\`\`js
const mean = (depths) => depths.reduce((sum, d) => sum + d, 0) / depths.length;
\`\`\`
`;

const home = makeHome();
let app;
const cleanUp = async () => {
  await app?.close();
  rmSync(home.root, { recursive: true, force: true });
};
// Stopped from outside (a test's time limit), it still ends the program and the display it started.
process.once('SIGTERM', () => cleanUp().finally(() => process.exit(143)));
try {
  const file = join(home.work, 'harbour-survey.md');
  writeFileSync(file, DOCUMENT);
  app = await launchQuillbay({ dirs: home, files: [file] });
  const { driver } = app;
  // Ready when the document's tab is the only one, the layout is split, the math is typeset and the
  // window has stopped moving (fonts loaded, no transient message left).
  await waitFor(
    () =>
      driver.executeScript(`
        const tabs = [...document.querySelectorAll('.document-tab')];
        return tabs.length === 1 && tabs[0].textContent.includes('harbour-survey.md')
          && document.querySelector('.split-handle') !== null
          && document.querySelector('.editor-pane') !== null
          && document.querySelector('.preview-pane .markdown-body .katex') !== null
          && document.querySelector('.n-message') === null
          && document.fonts.status === 'loaded';`),
    { what: 'the document in the split layout', timeoutMs: 60000 },
  );
  // Let the caret and any fade settle, then take the window's picture.
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 500)));');
  const png = Buffer.from(await driver.takeScreenshot(), 'base64');
  const raw = join(mkdtempSync(join(tmpdir(), 'quillbay-shot-')), 'raw.png');
  writeFileSync(raw, png);
  // A palette of 256 colours keeps the file small; the interface's flat colours survive it.
  execFileSync('convert', [raw, '-strip', '-colors', '256', `PNG8:${output}`]);
  rmSync(dirname(raw), { recursive: true, force: true });
  console.log(`wrote ${output}`);
} finally {
  await cleanUp();
}
