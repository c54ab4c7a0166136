// Spacer benchmark (not a test): in WebKitGTK (the program's engine, through its MiniBrowser) and in
// Chromium, a scrolling page of 23,000 blocks (a 5 MB document) of which 40 hold paragraphs, laid
// out two ways: one empty wrapper of its block's height for every other block, or one spacer for
// each run of empty blocks. Per way: putting the page in, and filling 40 other blocks (and emptying
// the 40 before) with the layout that follows, p50 over RUNS moves (default 20). The preview keeps
// a wrapper per block; this is the measurement behind that choice.
import { measureInEngines } from './lib/previewPage.mjs';

const RUNS = Number(process.env.RUNS ?? 20);

async function measureInPage(blocks, runs) {
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:10;background:white;font:15px/1.8 sans-serif';
  document.body.append(host);
  const paragraph = (index) => `<p style="margin:0 0 14px">Block ${index}: ${'words of a paragraph '.repeat(8)}</p>`;
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const layout = () => host.scrollHeight + host.lastElementChild.getBoundingClientRect().top;
  const WINDOW = 40;
  let hidden;

  /** One wrapper per block: the filled ones hold their paragraph, the others a height. */
  function perBlock(from) {
    const html = [];
    for (let index = 0; index < blocks; index++) {
      html.push(index >= from && index < from + WINDOW ? `<div style="display:flow-root">${paragraph(index)}</div>` : '<div style="height:60px"></div>');
    }
    return html.join('');
  }
  /** A spacer for the run before and the run after the filled blocks. */
  function spacers(from) {
    const filled = Array.from({ length: WINDOW }, (_, offset) => `<div style="display:flow-root">${paragraph(from + offset)}</div>`).join('');
    return `<div style="height:${from * 60}px"></div>${filled}<div style="height:${(blocks - from - WINDOW) * 60}px"></div>`;
  }
  const result = {};
  for (const [name, build, move] of [
    [
      'a sized wrapper per block',
      perBlock,
      (from, to) => {
        for (let index = from; index < from + WINDOW; index++) {
          const wrapper = host.children[index];
          wrapper.replaceChildren();
          wrapper.style.cssText = 'height:60px';
        }
        for (let index = to; index < to + WINDOW; index++) {
          const wrapper = host.children[index];
          wrapper.style.cssText = 'display:flow-root';
          wrapper.innerHTML = paragraph(index);
        }
      },
    ],
    ['a spacer per run of empty blocks', spacers, (_from, to) => (host.innerHTML = spacers(to))],
    [
      'a hidden wrapper per block, with a spacer per run of empty blocks',
      (from) => {
        const html = [];
        for (let index = 0; index < blocks; index++) {
          if (index === 0 || index === from + WINDOW) html.push(`<div class="spacer"></div>`);
          html.push(index >= from && index < from + WINDOW ? `<div style="display:flow-root">${paragraph(index)}</div>` : '<div style="display:none"></div>');
        }
        return html.join('');
      },
      (from, to) => {
        const wrappers = hidden ?? (hidden = [...host.children].filter((child) => child.className !== 'spacer'));
        for (let index = from; index < from + WINDOW; index++) {
          wrappers[index].replaceChildren();
          wrappers[index].style.cssText = 'display:none';
        }
        for (let index = to; index < to + WINDOW; index++) {
          wrappers[index].style.cssText = 'display:flow-root';
          wrappers[index].innerHTML = paragraph(index);
        }
        const [before, after] = host.getElementsByClassName('spacer');
        before.style.height = `${to * 60}px`;
        wrappers[to + WINDOW]?.before(after);
        after.style.height = `${(blocks - to - WINDOW) * 60}px`;
      },
    ],
  ]) {
    let start = performance.now();
    host.innerHTML = build(0);
    layout();
    const first = performance.now() - start;
    const moves = [];
    let from = 0;
    for (let run = 0; run < runs; run++) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const to = (from + 997 * WINDOW) % (blocks - WINDOW);
      start = performance.now();
      move(from, to);
      host.scrollTop = to * 60;
      layout();
      moves.push(performance.now() - start);
      from = to;
    }
    result[name] = { first, move: median(moves) };
  }
  host.remove();
  return result;
}

await measureInEngines(['webkit', 'chromium'], async (engine) => {
  const result = await engine.run(measureInPage, 23_000, RUNS);
  console.log(`  ${engine.name}, 23,000 blocks, 40 filled:`);
  for (const [way, figures] of Object.entries(result)) {
    console.log(`    ${way}: page put in ${figures.first.toFixed(1)} ms; a move of the filled blocks with its layout p50 ${figures.move.toFixed(1)} ms`);
  }
});
