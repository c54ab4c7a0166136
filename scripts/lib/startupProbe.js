// Run in the page at document start by the test build ("--page-probe=FILE"), before the page's own
// scripts: it times start-up from navigation start without the interface's help. It records
//   - when the start-up milestones first appear: the mount, the database's load over the bridge, the
//     first frame of the workbench, the first rendered block, the drawn diagram, the typeset formula,
//     the fonts done loading;
//   - the page's own performance marks, if any (`performance.getEntriesByType('mark')`, read by the
//     benchmark with the rest);
//   - every stretch longer than 50 ms in which the main thread ran no timer (a task, a layout or a
//     paint that held it), found by a 5 ms timer that notes how late it fires.
// The benchmark reads `window.__startupProbe` over the driver.
(() => {
  const probe = { milestones: {}, stalls: [], fontLoads: [] };
  window.__startupProbe = probe;
  const now = () => performance.now();
  const mark = (name, at = now()) => {
    if (!(name in probe.milestones)) probe.milestones[name] = at;
  };

  const STALL_MS = 50;
  const RUN_MS = 12000;
  let last = now();
  const tick = () => {
    const at = now();
    if (at - last > STALL_MS) probe.stalls.push({ start: last, length: at - last });
    last = at;
    if (at < RUN_MS) setTimeout(tick, 5);
  };
  setTimeout(tick, 5);

  const originalFetch = window.fetch;
  window.fetch = function (input, init) {
    const url = String(input instanceof Request ? input.url : input);
    const answer = originalFetch.call(this, input, init);
    const command = url.startsWith('ipc:') ? decodeURIComponent(url.slice(url.lastIndexOf('/') + 1)) : '';
    if (command === 'plugin:sql|load') {
      mark('databaseRequested');
      answer.then(() => mark('databaseOpen'), () => mark('databaseOpen'));
    } else if (command === 'plugin:sql|select') {
      answer.then(() => mark('firstSettingsRead'), () => undefined);
    }
    return answer;
  };

  const checks = [
    ['mounted', '#app > *'],
    ['startupScreen', '.startup-state'],
    ['firstBlock', '.markdown-body [data-quillbay-block]'],
    ['formulaTypeset', '.markdown-body .katex'],
    ['diagramDrawn', '.markdown-body .mermaid svg'],
  ];
  const observer = new MutationObserver(() => {
    for (const [name, selector] of checks) if (!(name in probe.milestones) && document.querySelector(selector)) mark(name);
    if (!('workbenchShown' in probe.milestones) && document.querySelector('.app-shell .topbar')) {
      mark('workbenchShown');
      requestAnimationFrame(() => mark('workbenchFrame'));
    }
    if (checks.every(([name]) => name in probe.milestones) && 'workbenchShown' in probe.milestones) observer.disconnect();
  });
  observer.observe(document, { childList: true, subtree: true });

  document.fonts.addEventListener('loadingdone', (event) => {
    probe.fontLoads.push({ at: now(), families: event.fontfaces.map((face) => face.family) });
  });
  addEventListener('DOMContentLoaded', () => mark('domContentLoaded'));
})();
