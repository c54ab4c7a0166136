// Benchmark of the preview that lays out only what is in view (not a test), on the preview's test
// page with the real store, in Chromium and in WebKitGTK (the program's engine, through its
// MiniBrowser), over the shared generated document at 10 KB, 1 MB and 5 MB and the generated
// documentation page of 111 diagrams. Per document: the first screen (the text given until the
// blocks in view hold their html), the longest gap between frames while it opens and while the
// preview is scrolled from top to bottom (a view a frame, at most 300 steps; the page held), a
// jump to the last line and to the last heading until the preview shows it, and a tab switch back
// until the preview is at its place. For the diagrams: the longest gap while they load and draw,
// and after a replace-all in the text. ONLY=chromium or ONLY=webkit runs one engine; SIZES the
// sizes in bytes (comma-separated).
import { generateDiagramDocument, generateMarkdown } from './lib/markdownCorpus.mjs';
import { measureInEngines } from './lib/previewPage.mjs';

const SIZES = (process.env.SIZES ?? '10000,1000000,5000000').split(',').map(Number);

/** Runs in the page (both engines): the measurements for one document; `diagrams` for the diagram page. */
async function measureInPage(text, diagrams) {
  const harness = window.previewHarness;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const article = () => document.querySelector('.markdown-body');
  const untilRendered = async (count) => {
    while (harness.renders() <= count) await sleep(1);
  };
  /** Records the gaps between frames until `stop`, which answers the longest and the p95. */
  function watchFrames() {
    const gaps = [];
    let last = performance.now();
    let on = true;
    const tick = () => {
      const now = performance.now();
      gaps.push(now - last);
      last = now;
      if (on) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return {
      stop() {
        on = false;
        const sorted = [...gaps].sort((a, b) => a - b);
        return { longest: sorted.at(-1) ?? 0, p95: sorted[Math.floor(sorted.length * 0.95)] ?? 0 };
      },
    };
  }
  const inView = (element) => {
    const view = article().getBoundingClientRect();
    const place = element.getBoundingClientRect();
    return place.bottom > view.top && place.top < view.bottom;
  };
  const until = async (holds) => {
    while (!holds()) await nextFrame();
  };
  const undrawnInView = () => [...article().querySelectorAll('.mermaid:not([data-processed])')].some(inView);
  const result = {};

  let watch = watchFrames();
  let count = harness.renders();
  let start = performance.now();
  harness.setContent(text, true);
  await untilRendered(count);
  result.firstScreen = performance.now() - start;
  if (diagrams) await until(() => !undrawnInView());
  await sleep(1000);
  result.open = watch.stop();
  result.blocks = article().children.length;
  result.filled = [...article().children].filter((wrapper) => wrapper.hasChildNodes()).length;

  if (diagrams) {
    // A replace-all of a word of the prose: the diagrams' sources stay as they are.
    watch = watchFrames();
    count = harness.renders();
    harness.setContent(harness.content().replaceAll('preview', 'overview'));
    await untilRendered(count);
    await sleep(1000);
    result.replaceAll = watch.stop();
    return result;
  }

  const root = article();
  watch = watchFrames();
  // A view a frame, or on a long page 300 steps from top to bottom.
  const step = Math.max(root.clientHeight, root.scrollHeight / 300);
  for (let top = 0; top < root.scrollHeight - root.clientHeight; top += step) {
    root.scrollTop = top;
    await nextFrame();
  }
  await sleep(300);
  result.scroll = watch.stop();

  root.scrollTop = 0;
  await sleep(300);
  const lastLine = harness.content().split('\n').length - 1;
  start = performance.now();
  harness.preview().scrollToLine(lastLine);
  await until(() => root.lastElementChild.hasChildNodes() && inView(root.lastElementChild));
  result.jumpToEnd = performance.now() - start;

  root.scrollTop = 0;
  await sleep(300);
  const id = harness.lastHeadingId();
  start = performance.now();
  harness.preview().scrollToHeading(id);
  await until(() => {
    const heading = document.getElementById(id);
    return heading !== null && inView(heading);
  });
  result.jumpToHeading = performance.now() - start;

  harness.preview().scrollToLine(Math.floor(lastLine / 2));
  await sleep(500);
  const place = root.scrollTop;
  const tab = harness.showTab();
  count = harness.renders();
  await untilRendered(count);
  await sleep(300);
  count = harness.renders();
  start = performance.now();
  harness.showTab(tab);
  await until(() => {
    const page = article();
    const top = page && [...page.children].find((wrapper) => wrapper.getBoundingClientRect().bottom > page.getBoundingClientRect().top);
    return page !== root && page.scrollTop === place && top?.hasChildNodes();
  });
  result.tabBack = performance.now() - start;
  return result;
}

const ms = (value) => `${value.toFixed(0)} ms`;

function report(engine, name, result) {
  console.log(`  ${engine}, ${name} (${result.blocks.toLocaleString('en')} blocks, ${result.filled} filled at the first screen):`);
  console.log(`    first screen: ${ms(result.firstScreen)}; longest gap between frames while opening: ${ms(result.open.longest)}`);
  if (result.replaceAll) {
    console.log(`    replace-all in the text: longest gap ${ms(result.replaceAll.longest)}, p95 ${ms(result.replaceAll.p95)}`);
    return;
  }
  console.log(`    scrolling top to bottom a view a frame: longest gap ${ms(result.scroll.longest)}, p95 ${ms(result.scroll.p95)}`);
  console.log(`    jump to the last line: ${ms(result.jumpToEnd)}; to the last heading: ${ms(result.jumpToHeading)}`);
  console.log(`    tab switch back until the preview is at its place: ${ms(result.tabBack)}`);
}

console.log('preview in view: first screen, held page, jumps, tab switch');
await measureInEngines(['chromium', 'webkit'], async (engine) => {
  for (const size of SIZES) {
    report(engine.name, `${(size / 1e6).toFixed(2)} MB`, await engine.run(measureInPage, generateMarkdown({ bytes: size }), false));
  }
  report(engine.name, 'diagram page (111 diagrams)', await engine.run(measureInPage, generateDiagramDocument(), true));
});
