// Run in the page at document start by the test build ("--page-probe=FILE"), before the page's own
// scripts: it times start-up from navigation start without the interface's help. The benchmark puts
// its settings in front of it: `window.__startupProbeSettings = { output, writeAtMs, holds }`.
// It records
//   - when the start-up milestones first appear: the mount, the database's load over the bridge, the
//     first frame of the workbench, the first rendered block, the typeset formula, the drawn diagram;
//   - with `holds`, every stretch longer than 50 ms in which the main thread ran no timer (a task, a
//     layout or a paint that held it), found by a 5 ms timer that notes how late it fires. That timer
//     costs CPU of its own, so launches that measure the rest leave it out;
// and at `writeAtMs` after navigation start writes them as JSON to the file `output`, through the
// page's own bridge (the shell's file command), so that no driver needs to attach to the launch.
(() => {
  const settings = window.__startupProbeSettings;
  const probe = { milestones: {}, holds: [], drawingPath: window.__QUILLBAY_DRAWING_PATH__ ?? null };
  const now = () => performance.now();
  const mark = (name) => {
    if (!(name in probe.milestones)) probe.milestones[name] = now();
  };

  if (settings.holds) {
    const HOLD_MS = 50;
    let last = now();
    const tick = () => {
      const at = now();
      if (at - last > HOLD_MS) probe.holds.push({ start: last, length: at - last });
      last = at;
      if (at < settings.writeAtMs) setTimeout(tick, 5);
    };
    setTimeout(tick, 5);
  }

  const originalFetch = window.fetch;
  window.fetch = function (input, init) {
    const url = String(input instanceof Request ? input.url : input);
    const answer = originalFetch.call(this, input, init);
    const command = url.startsWith('ipc:') ? decodeURIComponent(url.slice(url.lastIndexOf('/') + 1)) : '';
    if (command === 'plugin:sql|load') {
      mark('databaseRequested');
      answer.then(() => mark('databaseOpen'), () => mark('databaseOpen'));
    }
    return answer;
  };

  const checks = [
    ['mounted', '#app > *'],
    ['firstBlock', '.markdown-body [data-quillbay-block]'],
    ['formulaTypeset', '.markdown-body .katex'],
    ['diagramDrawn', '.markdown-body .mermaid svg'],
  ];
  const observer = new MutationObserver(() => {
    for (const [name, selector] of checks) if (!(name in probe.milestones) && document.querySelector(selector)) mark(name);
    if (!('workbenchShown' in probe.milestones) && document.querySelector('.app-shell .topbar')) {
      mark('workbenchShown');
      requestAnimationFrame(() => setTimeout(() => mark('workbenchFrame'), 0));
    }
    if (checks.every(([name]) => name in probe.milestones) && 'workbenchShown' in probe.milestones) observer.disconnect();
  });
  observer.observe(document, { childList: true, subtree: true });
  addEventListener('DOMContentLoaded', () => mark('domContentLoaded'));

  setTimeout(() => {
    observer.disconnect();
    const text = JSON.stringify({ origin: performance.timeOrigin, ...probe });
    window.__QUILLBAY_INTERNALS__.invoke('plugin:fs|write_text_file', new TextEncoder().encode(text), {
      headers: { path: encodeURIComponent(settings.output) },
    });
  }, settings.writeAtMs);
})();
