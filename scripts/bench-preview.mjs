// Live preview benchmark (not a test), on the shared generated document at 1 MB and 5 MB, with the
// preview alone on its test page and the real store, in Chromium and in WebKitGTK (the engine of
// the program, through its MiniBrowser and WebKitWebDriver): the first render until `rendered`;
// a character typed in the source (the store's text changed) until the page shows it, less the
// 100 ms wait; and a character typed in the editable preview until its text is in the store (the
// commit: the page written back as Markdown), split into the browser's own editing before the input
// event and the preview's input handler; and the first character typed in the preview after a
// render of a change made in the source. RUNS sets the repetitions (default 15), MB the sizes
// (default "1,5"); ONLY=chromium or ONLY=webkit runs one engine alone; BREAKS=crlf gives the
// document CR LF line breaks.
import { generateMarkdown } from './lib/markdownCorpus.mjs';
import { measureInEngines } from './lib/previewPage.mjs';

const RUNS = Number(process.env.RUNS ?? 15);
const SIZES = (process.env.MB ?? '1,5').split(',').map((mb) => Number(mb) * 1_000_000);
const benchDocument = (size) => {
  const text = generateMarkdown({ bytes: size });
  return process.env.BREAKS === 'crlf' ? text.replace(/\n/g, '\r\n') : text;
};

const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor((p / 100) * values.length))];
const summary = (values) => `p50 ${percentile(values, 50).toFixed(1)} ms, p95 ${percentile(values, 95).toFixed(1)} ms (n=${values.length})`;

/**
 * Runs in the page (both engines): the three measurements for one document. Every edit goes into
 * the middle paragraph of the document; the caret for the preview's typing is put there too.
 */
async function measureInPage(text, runs) {
  const harness = window.previewHarness;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const untilRendered = async (count) => {
    while (harness.renders() <= count) await new Promise((resolve) => setTimeout(resolve, 1));
  };
  const blankLine = text.includes('\r\n') ? '\r\n\r\n' : '\n\n';
  const middle = text.indexOf(blankLine, text.length / 2) + blankLine.length;
  const result = { first: 0, source: [], commit: [], handler: [], firstCommit: [], firstHandler: [], topLine: [], blocks: 0 };

  harness.setEditable(false);
  let count = harness.renders();
  let start = performance.now();
  harness.setContent(text, true);
  await untilRendered(count);
  result.first = performance.now() - start;
  result.blocks = document.querySelectorAll('.markdown-body > [data-quillbay-block]').length;

  let current = text;
  for (let run = 0; run < runs; run++) {
    await frame();
    current = current.slice(0, middle) + 'x' + current.slice(middle);
    count = harness.renders();
    start = performance.now();
    harness.setContent(current);
    await untilRendered(count);
    await frame();
    result.source.push(performance.now() - start - 100);
  }

  // A line added at the top: every block below moves, and every wrapper takes its new lines.
  for (let run = 0; run < Math.min(runs, 5); run++) {
    await frame();
    current = `line ${run}\n\n${current}`;
    count = harness.renders();
    start = performance.now();
    harness.setContent(current);
    await untilRendered(count);
    await frame();
    result.topLine.push(performance.now() - start - 100);
  }

  harness.setEditable(true);
  await frame();
  const article = document.querySelector('.markdown-body');
  const line = harness.content().slice(0, middle).split('\n').length - 1;
  const target = [...article.children].find((wrapper) => Number(wrapper.dataset.sourceLine) >= line);
  // The preview fills only the blocks in view: the middle comes into view first.
  harness.preview().scrollToLine(Number(target.dataset.sourceLine));
  while (!target.hasChildNodes()) await frame();
  const walker = document.createTreeWalker(target, NodeFilter.SHOW_TEXT);
  const node = walker.nextNode();
  let inputAt = 0;
  article.addEventListener('input', () => (inputAt = performance.now()), true);
  article.focus({ preventScroll: true });
  getSelection().setBaseAndExtent(node, 1, node, 1);
  // The page-to-Markdown converter loads when editing is first switched on: the first character
  // reaches the store once it is in, and is not measured.
  const typedBefore = harness.content().length;
  document.execCommand('insertText', false, 'y');
  while (harness.content().length === typedBefore) await new Promise((resolve) => setTimeout(resolve, 10));
  for (let run = 0; run < runs; run++) {
    await frame();
    const before = harness.content().length;
    start = performance.now();
    document.execCommand('insertText', false, 'y');
    const end = performance.now();
    if (harness.content().length !== before + 1) throw new Error('the typed character did not reach the store');
    result.commit.push(end - start);
    result.handler.push(end - inputAt);
  }
  // The first character typed in the preview after a render (a change made in the source): the
  // write-back then meets wrappers the render replaced or renumbered.
  const afterRender = Math.min(runs, 5);
  for (let run = 0; run < afterRender; run++) {
    const text = harness.content();
    count = harness.renders();
    harness.setContent(text.slice(0, middle) + 'z' + text.slice(middle));
    await untilRendered(count);
    await frame();
    const wrapper = [...article.children].find((element) => Number(element.dataset.sourceLine) >= line);
    const textNode = document.createTreeWalker(wrapper, NodeFilter.SHOW_TEXT).nextNode();
    article.focus({ preventScroll: true });
    getSelection().setBaseAndExtent(textNode, 1, textNode, 1);
    const before = harness.content();
    start = performance.now();
    document.execCommand('insertText', false, 'y');
    const end = performance.now();
    // The block typed in is converted, which may write more than the character.
    if (harness.content() === before) throw new Error('the typed character after a render did not reach the store');
    result.firstCommit.push(end - start);
    result.firstHandler.push(end - inputAt);
  }
  return result;
}

function report(engine, size, text, result) {
  console.log(`  ${engine}, ${(size / 1e6).toFixed(0)} MB (${result.blocks.toLocaleString('en')} blocks):`);
  console.log(`    first render until rendered: ${result.first.toFixed(0)} ms`);
  console.log(`    a character typed in the source until the page shows it, less the 100 ms wait: ${summary(result.source)}`);
  console.log(`    a paragraph added at the top in the source until the page shows it, less the 100 ms wait: ${summary(result.topLine)}`);
  console.log(`    a character typed in the preview until the store holds the text: ${summary(result.commit)}`);
  console.log(`      of which the preview's input handler (the commit): ${summary(result.handler)}`);
  console.log(`    the first character typed in the preview after a render, until the store holds the text: ${summary(result.firstCommit)}`);
  console.log(`      of which the preview's input handler (the commit): ${summary(result.firstHandler)}`);
}

console.log(`live preview, shared generated document, ${RUNS} runs each`);
await measureInEngines(['chromium', 'webkit'], async (engine) => {
  for (const size of SIZES) {
    const text = benchDocument(size);
    report(engine.name, size, text, await engine.run(measureInPage, text, RUNS));
  }
});
