// The desktop bridge from the real page: calls with JSON and raw bodies, the permission gate, the asset
// protocol, the window commands, navigation, file drops and the close request.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { dragFiles, mainWindowId, pressAltF4 } from './desktop.mjs';
import { bridgeReady, launchQuillbay, processAlive, waitFor } from './harness.mjs';


// A width × height opaque red PNG.
function pngOf(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const typed = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(typed));
    return Buffer.concat([length, typed, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, Buffer.from([255, 0, 0]))]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))]);
}

// Runs `body` (an async function's source, taking `args`) in the page and answers its result; a
// rejection comes back as {rejected: text}.
async function inPage(driver, body, ...args) {
  const answer = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const Q = window.__QUILLBAY_INTERNALS__;
     (async (Q, ...args) => { ${body} })(Q, ...args).then(
       (value) => done({ value }),
       (error) => done({ rejected: typeof error === 'string' ? error : String(error) }));`,
    ...args,
  );
  return answer;
}

const value = (answer) => {
  assert.ok(!('rejected' in answer), `the call was rejected: ${answer.rejected}`);
  return answer.value;
};

// Registers a page listener whose events collect in window.__received[<name>].
const LISTEN = `
  const [event, target, name] = args;
  window.__received = window.__received || {};
  const list = (window.__received[name] = window.__received[name] || []);
  const handler = Q.registerCallback((record) => list.push(record));
  return Q.invoke('plugin:event|listen', { event, target, handler });`;

const received = (driver, name) => driver.executeScript(`return (window.__received || {})[arguments[0]] || []`, name);

describe('calls from the page', () => {
  let app;

  before(async () => {
    app = await launchQuillbay();
    await bridgeReady(app.driver);
  });
  after(async () => {
    await app?.close();
  });

  test('text and bytes written through the bridge land on disk exactly and read back', async () => {
    const { driver, dirs } = app;
    const folder = join(dirs.work, 'a folder with spaces, ü and 文');
    mkdirSync(folder);
    const textPath = join(folder, 'note é.md');
    const text = '# Überschrift 文\n\nline two\r\nemoji 😀\n';
    value(
      await inPage(driver, `
        const [path, text] = args;
        await Q.invoke('plugin:fs|write_text_file', new TextEncoder().encode(text), { headers: { path: encodeURIComponent(path) } });`,
      textPath, text),
    );
    assert.equal(readFileSync(textPath, 'utf8'), text);
    const back = value(
      await inPage(driver, `return new TextDecoder().decode(await Q.invoke('plugin:fs|read_text_file', { path: args[0] }));`, textPath),
    );
    assert.equal(back, text);

    // Every byte value, a 10 MB body, and an empty one (which WebKit hands over as no body at all).
    for (const [name, size] of [['all-bytes.bin', 256], ['ten-mb.bin', 10 * 1024 * 1024], ['empty.bin', 0]]) {
      const path = join(folder, name);
      value(
        await inPage(driver, `
          const [path, size] = args;
          const bytes = new Uint8Array(size);
          for (let i = 0; i < size; i++) bytes[i] = (i * 7 + (i >> 8)) & 255;
          await Q.invoke('plugin:fs|write_file', bytes, { headers: { path: encodeURIComponent(path) } });`,
        path, size),
      );
      const written = readFileSync(path);
      assert.equal(written.length, size, name);
      for (let i = 0; i < size; i += 4099) assert.equal(written[i], (i * 7 + (i >> 8)) & 255, `${name} byte ${i}`);

      const answer = value(
        await inPage(driver, `
          const [path] = args;
          const buffer = await Q.invoke('plugin:fs|read_file', { path });
          const bytes = new Uint8Array(buffer);
          let sum = 0;
          for (let i = 0; i < bytes.length; i++) sum = (sum * 31 + bytes[i]) >>> 0;
          return { isBuffer: buffer instanceof ArrayBuffer, length: bytes.length, sum };`,
        path),
      );
      let sum = 0;
      for (const byte of written) sum = (sum * 31 + byte) >>> 0;
      assert.deepEqual(answer, { isBuffer: true, length: size, sum }, name);
    }
  });

  test('read_dir lists a folder with the kinds of its entries', async () => {
    const folder = join(app.dirs.work, 'listing');
    mkdirSync(join(folder, 'sub'), { recursive: true });
    writeFileSync(join(folder, 'a.md'), 'a');
    const entries = value(await inPage(app.driver, `return Q.invoke('plugin:fs|read_dir', { path: args[0] });`, folder));
    const byName = Object.fromEntries(entries.map((entry) => [entry.name, entry]));
    assert.deepEqual(Object.keys(byName).sort(), ['a.md', 'sub']);
    assert.deepEqual(byName['a.md'], { name: 'a.md', isDirectory: false, isFile: true, isSymlink: false });
    assert.equal(byName.sub.isDirectory, true);
  });

  test('the gate refuses what the capability does not grant, and unknown commands are not found', async () => {
    const { driver } = app;
    const cases = [
      ['plugin:window|maximize', { label: 'main' }, 'Command plugin:window|maximize not allowed by ACL'],
      ['plugin:fs|read', { rid: 1, len: 1 }, 'Command plugin:fs|read not allowed by ACL'],
      ['nope', {}, 'Command nope not found'],
    ];
    for (const [command, args, text] of cases) {
      const answer = await inPage(driver, `return Q.invoke(args[0], args[1]);`, command, args);
      assert.deepEqual(answer, { rejected: text }, command);
    }
    // The application's own command answers without the gate.
    assert.deepEqual(value(await inPage(driver, `return Q.invoke('startup_files');`)), []);
  });

  test('a failure reaches the page as its text, and a body that is no JSON object is refused', async () => {
    const missing = join(app.dirs.work, 'missing.md');
    const answer = await inPage(app.driver, `return Q.invoke('plugin:fs|read_text_file', { path: args[0] });`, missing);
    assert.ok(answer.rejected?.startsWith(`failed to open file at path: ${missing} with error: `), answer.rejected);
    const raw = value(
      await inPage(app.driver, `
        const r = await fetch('ipc://localhost/plugin%3Afs%7Cexists', { method: 'POST', body: '[1]', headers: { 'Content-Type': 'application/json' } });
        return [r.status, await r.text()];`),
    );
    assert.deepEqual(raw, [400, 'the arguments of plugin:fs|exists are not a JSON object']);
  });

  test('a frame of another origin cannot call: nothing runs', async () => {
    const target = join(app.dirs.work, 'from-a-sandboxed-frame.md');
    const outcome = value(
      await inPage(app.driver, `
        const [path] = args;
        const frame = document.createElement('iframe');
        frame.sandbox = 'allow-scripts';
        frame.srcdoc = '<script>fetch("ipc://localhost/plugin%3Afs%7Cwrite_text_file", { method: "POST", body: new Uint8Array([65]),' +
          ' headers: { "Content-Type": "application/octet-stream", path: ' + JSON.stringify(encodeURIComponent(path)) + ' } })' +
          '.then((r) => parent.postMessage("answered " + r.status, "*"), (e) => parent.postMessage("failed", "*"));<\\/script>';
        const heard = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data), { once: true }));
        document.body.appendChild(frame);
        const result = await heard;
        frame.remove();
        return result;`,
      target),
    );
    // Our refusal names only our page as allowed, so the frame cannot even read it.
    assert.equal(outcome, 'failed');
    assert.equal(existsSync(target), false);
  });

  test('an image and a fetch load a local PNG through the asset protocol', async () => {
    const png = join(app.dirs.work, 'pic ü #1%.png');
    const bytes = pngOf(2, 1);
    writeFileSync(png, bytes);
    const answer = value(
      await inPage(app.driver, `
        const url = 'asset://localhost/' + encodeURIComponent(args[0]);
        const img = new Image();
        const loaded = new Promise((resolve) => { img.onload = () => resolve(img.naturalWidth + 'x' + img.naturalHeight); img.onerror = () => resolve('broken'); });
        img.src = url;
        const response = await fetch(url);
        const body = new Uint8Array(await response.arrayBuffer());
        return { image: await loaded, status: response.status, type: response.headers.get('content-type'), length: body.length, first: body[1] };`,
      png),
    );
    assert.deepEqual(answer, { image: '2x1', status: 200, type: 'image/png', length: bytes.length, first: bytes[1] });
  });

  test('the page stays on its own origin and opens no window', async () => {
    const { driver } = app;
    const answer = value(
      await inPage(driver, `
        const opened = window.open('https://example.com/');
        const link = document.createElement('a');
        link.href = 'https://example.com/blank';
        link.target = '_blank';
        document.body.appendChild(link);
        link.click();
        link.remove();
        location.href = 'file:///etc/hostname';
        location.href = 'https://example.com/away';
        await new Promise((resolve) => setTimeout(resolve, 800));
        return { opened: opened === null, at: location.origin };`),
    );
    assert.deepEqual(answer, { opened: true, at: 'quillbay://localhost' });
    assert.equal((await driver.getAllWindowHandles()).length, 1);
  });

  test('full screen is entered and left, and the state is reported', async () => {
    const { driver } = app;
    for (const wanted of [true, false]) {
      value(await inPage(driver, `return Q.invoke('plugin:window|set_fullscreen', { label: 'main', value: args[0] });`, wanted));
      await waitFor(async () => value(await inPage(driver, `return Q.invoke('plugin:window|is_fullscreen', { label: 'main' });`)) === wanted, {
        what: `full screen ${wanted}`,
      });
    }
    const answer = await inPage(driver, `return Q.invoke('plugin:window|set_fullscreen', { label: 'main' });`);
    assert.match(answer.rejected, /^invalid args `value` for command `set_fullscreen`/);
  });

  test('files dropped on the web view reach the page as drag events, never as a navigation', async () => {
    const { driver, env, dirs } = app;
    const first = join(dirs.work, 'dropped one ü 文.md');
    const second = join(dirs.work, 'dropped two.md');
    writeFileSync(first, '# one');
    writeFileSync(second, '# two');
    for (const [kind, name] of [['enter', 'drag-enter'], ['over', 'drag-over'], ['drop', 'drag-drop'], ['leave', 'drag-leave']]) {
      value(await inPage(driver, LISTEN, `quillbay://${name}`, { kind: 'Webview', label: 'main' }, kind));
    }

    const sourceSaid = await dragFiles(env, [first, second], { lastStep: [10, 5] });
    await waitFor(async () => (await received(driver, 'drop')).length > 0, { what: 'the drop' });

    const [enter] = await received(driver, 'enter');
    assert.deepEqual(enter.payload.paths, [first, second]);
    assert.equal(enter.event, 'quillbay://drag-enter');
    const overs = await received(driver, 'over');
    assert.ok(overs.length >= 2, `over events: ${JSON.stringify(overs)}`);
    const scale = await driver.executeScript('return window.devicePixelRatio');
    const [before, last] = overs.slice(-2).map((record) => record.payload.position);
    assert.deepEqual({ dx: last.x - before.x, dy: last.y - before.y }, { dx: 10 * scale, dy: 5 * scale });
    const [drop] = await received(driver, 'drop');
    assert.deepEqual(drop.payload, { paths: [first, second], position: last });
    // GTK leaves just before it drops; that leave is no leave for the page.
    assert.deepEqual(await received(driver, 'leave'), []);
    // The source was told of a copy: a move would let a file manager delete the files.
    assert.match(sourceSaid, /ended copy/);
    assert.doesNotMatch(sourceSaid, /asked to delete/);
    assert.equal(existsSync(first), true);
    assert.equal(await driver.executeScript('return location.origin'), 'quillbay://localhost');
  });

  test('a call that a reload abandons is finished late without harm, and the new page calls as before', async () => {
    const { driver, pid } = app;
    // A query that keeps the database's one worker busy until well after the new page has committed.
    const slow = 'WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 8000000) SELECT count(*) AS c FROM n';
    const db = value(await inPage(driver, `return Q.invoke('plugin:sql|load', { db: 'sqlite:quillbay.db' });`));
    await driver.executeScript(
      `const Q = window.__QUILLBAY_INTERNALS__;
       window.__oldPage = true;
       Q.invoke('plugin:sql|select', { db: arguments[0], query: arguments[1], values: [] });
       setTimeout(() => location.reload(), 50);`,
      db,
      slow,
    );
    await waitFor(() => driver.executeScript('return !window.__oldPage && document.readyState === "complete"'), {
      what: 'the new page',
    });
    await bridgeReady(driver);
    // The worker answers in order, so the slow query's late answer, to a page that is gone, comes first.
    const after = value(await inPage(driver, `return Q.invoke('plugin:sql|select', { db: args[0], query: 'SELECT 1 AS one', values: [] });`, db));
    assert.deepEqual(after, [{ one: 1 }]);
    assert.ok(processAlive(pid));
    assert.deepEqual(value(await inPage(driver, `return Q.invoke('startup_files');`)), []);
  });
});

// The interface registers close listeners of its own; these helpers take the close request over so
// the test decides alone. Ids only grow, so every listener older than a fresh one has a smaller id.
const CLOSE = 'quillbay://close-requested';
const MAIN_WINDOW = { kind: 'Window', label: 'main' };

async function listenerIdNow(driver) {
  const id = value(await inPage(driver, LISTEN, CLOSE, MAIN_WINDOW, 'probe'));
  value(await inPage(driver, `return Q.invoke('plugin:event|unlisten', { event: args[0], eventId: args[1] });`, CLOSE, id));
  return id;
}

// Removes the close listeners with ids in (after, now], once the page has stopped adding any.
async function removeCloseListenersAfter(driver, after) {
  let last = await listenerIdNow(driver);
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 700));
    const now = await listenerIdNow(driver);
    if (now === last + 1) break;
    last = now;
  }
  value(
    await inPage(driver, `
      const [event, from, to] = args;
      for (let id = from + 1; id <= to; id++) await Q.invoke('plugin:event|unlisten', { event, eventId: id });`,
    CLOSE, after, last),
  );
}

describe('the close request', () => {
  let app;

  before(async () => {
    app = await launchQuillbay();
    await bridgeReady(app.driver);
  });
  after(async () => {
    await app?.close();
  });

  test('is held while the page listens, and a reload releases it', async () => {
    const { driver, env, pid } = app;
    await removeCloseListenersAfter(driver, 0);
    const ours = value(await inPage(driver, LISTEN, CLOSE, MAIN_WINDOW, 'close'));
    await removeCloseListenersAfter(driver, ours);

    pressAltF4(env);
    const [request] = await waitFor(async () => {
      const list = await received(driver, 'close');
      return list.length > 0 && list;
    }, { what: 'the close request to reach the page' });
    assert.deepEqual(request, { event: CLOSE, id: ours, payload: null });
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.ok(processAlive(pid), 'the window closed although the page listened');
    assert.ok(mainWindowId(env));

    // The page that listened is gone; only the new page's own listeners may hold the window now.
    await driver.navigate().refresh();
    await bridgeReady(driver);
    await removeCloseListenersAfter(driver, ours);
    pressAltF4(env);
    await waitFor(() => !processAlive(pid), { what: 'the window to close and the program to end', timeoutMs: 10000 });
  });
});

describe('destroying the window', () => {
  let app;

  before(async () => {
    app = await launchQuillbay();
    await bridgeReady(app.driver);
  });
  after(async () => {
    await app?.close();
  });

  test('destroy ends the window at once, without a close request, and the program with it', async () => {
    const { driver, pid } = app;
    value(await inPage(driver, LISTEN, CLOSE, MAIN_WINDOW, 'close'));
    // The page may or may not hear the answer before its view is gone; the program must end either way.
    driver.executeScript(`window.__QUILLBAY_INTERNALS__.invoke('plugin:window|destroy', { label: 'main' })`).catch(() => {});
    await waitFor(() => !processAlive(pid), { what: 'the program to end', timeoutMs: 10000 });
  });
});
