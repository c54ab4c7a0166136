import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { on, settle, type FakeBridge, installFakeBridge } from '../tests/fakeBridge';
import { ExternalModificationError, UndecodableFileError } from './fileErrors';
import {
  baseName,
  extName,
  listMarkdownFiles,
  listMarkdownFolder,
  openFolderDialog,
  openImageDialog,
  openImportDialog,
  openMarkdownDialog,
  readText,
  saveExportFile,
  saveMarkdownAs,
  writeMarkdownFile,
} from './fileService';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
});

afterEach(() => {
  bridge.dispose();
});

const WRITE = 'plugin:fs|write_text_file';
const READ = 'plugin:fs|read_text_file';
const bytes = (...values: number[]) => new Uint8Array(values);

/** What a promise came to, once everything pending has run. */
async function outcome(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    (value) => ({ value }),
    (error: unknown) => ({ error }),
  );
}

describe('reading', () => {
  it('decodes UTF-8, drops a leading byte-order mark and passes line endings through', async () => {
    bridge.disk.writeBytes('/d/bom.md', bytes(0xef, 0xbb, 0xbf, 0x61, 0x0d, 0x0a, 0x62, 0x0d, 0xe4, 0xb8, 0xad));
    await expect(readText('/d/bom.md')).resolves.toBe('a\r\nb\r中');
  });

  it('reads invalid sequences as U+FFFD instead of failing', async () => {
    bridge.disk.writeBytes('/d/latin1.md', bytes(0x63, 0x61, 0x66, 0xe9));
    await expect(readText('/d/latin1.md')).resolves.toBe('caf\uFFFD');
  });

  it('rejects with the bridge text as an error message', async () => {
    await expect(readText('/d/none.md')).rejects.toThrow(
      'failed to open file at path: /d/none.md with error: No such file or directory',
    );
  });

  it.each([
    ['/d/Archive.tar.GZ', 'gz'],
    ['/d/a.MD', 'md'],
  ])('extName of %s is %s', async (path, extension) => {
    await expect(extName(path)).resolves.toBe(extension);
  });

  it('extName of a name without an extension, and of ".md", rejects', async () => {
    await expect(extName('/d/README')).rejects.toThrow('path does not have an extension');
    await expect(extName('/d/.md')).rejects.toThrow('path does not have an extension');
  });

  it('baseName answers the last component', async () => {
    await expect(baseName('/docs/Plan.md')).resolves.toBe('Plan.md');
  });
});

describe('the checked writer', () => {
  // (disk text, expected text, new text) → written, or refused with the disk text.
  it.each([
    ['the disk holds the expected text', 'old', 'old', 'new', true],
    ['the disk already holds the new text', 'new', 'old', 'new', true],
    ['another program changed the file', 'theirs', 'old', 'new', false],
    ['an empty file with the empty expected text', '', '', 'new', true],
    ['an empty expected text against a file that is not empty', 'theirs', '', 'new', false],
    ['the comparison is exact: a different line ending is a change', 'old\r\n', 'old\n', 'new', false],
  ])('%s', async (_case, disk, expected, text, written) => {
    bridge.disk.writeText('/d/a.md', disk);
    const result = await outcome(writeMarkdownFile('/d/a.md', text, expected));
    if (written) {
      expect(result).toEqual({ value: undefined });
      expect(bridge.disk.text('/d/a.md')).toBe(text);
    } else {
      const { error } = result as { error: ExternalModificationError };
      expect(error).toBeInstanceOf(ExternalModificationError);
      expect(error.message).toBe('文件已被外部修改');
      expect([error.path, error.diskContent]).toEqual(['/d/a.md', disk]);
      expect(bridge.disk.text('/d/a.md')).toBe(disk);
    }
  });

  it('leaves the comparison to the shell: one write that carries the digest of the expected text, no read before it', async () => {
    bridge.disk.writeText('/d/a.md', 'old');
    await writeMarkdownFile('/d/a.md', 'new', 'old');
    expect(bridge.calls.map((call) => call.command)).toEqual([WRITE]);
    // SHA-256 of the three bytes "old".
    expect(bridge.callsOf(WRITE)[0]!.headers['expected-sha256']).toBe('cba06b5736faf67e54b07b561eae94395e774c517a7d910a54369e1263ccfbd4');
    await writeMarkdownFile('/d/a.md', 'newer');
    expect(bridge.callsOf(WRITE)[1]!.headers['expected-sha256']).toBeUndefined();
  });

  it('a change that lands after the page let the write go is still caught, and the error carries the text found then', async () => {
    bridge.disk.writeText('/d/a.md', 'old');
    bridge.hold(WRITE);
    const write = outcome(writeMarkdownFile('/d/a.md', 'new', 'old'));
    await settle();
    // Another program writes while the call is on its way to the shell's comparison.
    bridge.disk.writeText('/d/a.md', 'theirs');
    bridge.stopHolding();
    bridge.nextHeld(WRITE).release();
    const { error } = (await write) as { error: ExternalModificationError };
    expect(error).toBeInstanceOf(ExternalModificationError);
    expect([error.path, error.diskContent]).toEqual(['/d/a.md', 'theirs']);
    expect(bridge.disk.text('/d/a.md')).toBe('theirs');
  });

  it('other write failures reach the caller as they are, without a read', async () => {
    bridge.disk.writeText('/d/a.md', 'old');
    bridge.fail(WRITE, 'failed to write bytes to file at path: /d/a.md with error: disk full');
    await expect(writeMarkdownFile('/d/a.md', 'new', 'old')).rejects.toThrow('disk full');
    expect(bridge.callsOf(READ)).toHaveLength(0);
  });

  it('writes UTF-8 without a byte-order mark, the path URI-encoded in the header', async () => {
    bridge.disk.writeBytes('/d/带 空格.md', bytes(0xef, 0xbb, 0xbf, 0x61));
    await writeMarkdownFile('/d/带 空格.md', '中\r\n', 'a');
    expect([...bridge.disk.bytes('/d/带 空格.md')!]).toEqual([0xe4, 0xb8, 0xad, 0x0d, 0x0a]);
    expect(bridge.callsOf(WRITE)[0]!.headers.path).toBe(encodeURIComponent('/d/带 空格.md'));
  });

  it('never recreates a deleted file when an expected text is given; without one it creates it', async () => {
    await expect(writeMarkdownFile('/d/gone.md', 'text', 'old')).rejects.toThrow(/failed to open file at path: \/d\/gone\.md/);
    expect(bridge.disk.isFile('/d/gone.md')).toBe(false);
    bridge.disk.addFolder('/d');
    await writeMarkdownFile('/d/gone.md', 'text');
    expect(bridge.disk.text('/d/gone.md')).toBe('text');
  });

  it('refuses to write back over a file that is not valid UTF-8, leaving its bytes as they were', async () => {
    bridge.disk.writeBytes('/d/latin1.md', bytes(0x63, 0x61, 0x66, 0xe9));
    const held = await readText('/d/latin1.md');
    const error = await writeMarkdownFile('/d/latin1.md', `${held}!`, held).catch((failure: unknown) => failure);
    expect(error).toBeInstanceOf(UndecodableFileError);
    expect([...bridge.disk.bytes('/d/latin1.md')!]).toEqual([0x63, 0x61, 0x66, 0xe9]);
    // Another program's change of such a file is still a change, not an encoding question.
    bridge.disk.writeBytes('/d/latin1.md', bytes(0xff));
    await expect(writeMarkdownFile('/d/latin1.md', 'x', held)).rejects.toBeInstanceOf(ExternalModificationError);
  });

  it('runs writes to one path one after another: the second starts only after the first has been written', async () => {
    bridge.disk.writeText('/d/a.md', 'v0');
    bridge.hold(() => true);
    const first = writeMarkdownFile('/d/a.md', 'v1', 'v0');
    const second = writeMarkdownFile('/d/a.md', 'v2', 'v1');
    await settle();
    expect(bridge.held().map((held) => new TextDecoder().decode(held.call.body))).toEqual(['v1']);
    bridge.nextHeld(WRITE).release();
    await settle();
    // Only now is the second write sent, and its comparison finds the first one's text.
    expect(bridge.held().map((held) => new TextDecoder().decode(held.call.body))).toEqual(['v2']);
    bridge.nextHeld(WRITE).release();
    await Promise.all([first, second]);
    expect(bridge.disk.text('/d/a.md')).toBe('v2');
  });

  it('a failed write does not hold up the next one, and each caller gets its own result', async () => {
    bridge.disk.writeText('/d/a.md', 'v0');
    bridge.fail(on(WRITE, '/d/a.md'), 'failed to write bytes to file at path: /d/a.md with error: disk full', { once: true });
    const first = outcome(writeMarkdownFile('/d/a.md', 'v1', 'v0'));
    const second = outcome(writeMarkdownFile('/d/a.md', 'v2', 'v0'));
    expect(await first).toEqual({ error: new Error('failed to write bytes to file at path: /d/a.md with error: disk full') });
    expect(await second).toEqual({ value: undefined });
    expect(bridge.disk.text('/d/a.md')).toBe('v2');
  });

  it('does not order writes to different paths, nor two spellings of one path', async () => {
    bridge.disk.writeText('/d/a.md', '');
    bridge.disk.writeText('/d/b.md', '');
    bridge.hold(WRITE);
    void writeMarkdownFile('/d/a.md', 'a', '');
    void writeMarkdownFile('/d/b.md', 'b', '');
    void writeMarkdownFile('/d/./a.md', 'a', '');
    await settle();
    expect(bridge.held().map((held) => held.call.path)).toEqual(['/d/a.md', '/d/b.md', '/d/./a.md']);
    bridge.stopHolding();
    for (const held of bridge.held()) held.fail('stop');
  });
});

describe('saveMarkdownAs', () => {
  beforeEach(() => {
    bridge.disk.addFolder('/d');
  });

  it('proposes the bare default name with the Markdown filter and writes the text unchecked', async () => {
    bridge.disk.writeText('/d/plan.md', 'theirs');
    bridge.queueAnswer('plugin:dialog|save', '/d/plan.md');
    await expect(saveMarkdownAs('mine', 'plan.md')).resolves.toBe('/d/plan.md');
    expect(bridge.callsOf('plugin:dialog|save')[0]!.args).toEqual({
      options: { defaultPath: 'plan.md', filters: [{ name: 'Markdown', extensions: ['md', 'markdown', 'txt'] }] },
    });
    expect(bridge.disk.text('/d/plan.md')).toBe('mine');
    expect(bridge.callsOf(READ)).toHaveLength(0);
  });

  it.each([
    ['/d/plan', '/d/plan.md'],
    ['/d/notes.MARKDOWN', '/d/notes.MARKDOWN'],
    ['/d/list.Txt', '/d/list.Txt'],
    ['/d/plan.markdown.bak', '/d/plan.markdown.bak.md'],
    ['/d/.md', '/d/.md'],
  ])('the chosen %s is written as %s', async (chosen, target) => {
    bridge.queueAnswer('plugin:dialog|save', chosen);
    await expect(saveMarkdownAs('text', 'x.md')).resolves.toBe(target);
    expect(bridge.disk.text(target)).toBe('text');
  });

  it('asks before replacing an existing file under the lengthened name, and writes only when allowed', async () => {
    bridge.disk.writeText('/d/plan.md', 'keep me');
    bridge.queueAnswer('plugin:dialog|save', '/d/plan');
    bridge.queueAnswer('plugin:dialog|message', false);
    await expect(saveMarkdownAs('text', 'x.md')).resolves.toBeUndefined();
    expect(bridge.disk.text('/d/plan.md')).toBe('keep me');
    expect(bridge.callsOf('plugin:dialog|message')[0]!.args).toMatchObject({ kind: 'warning', buttons: 'OkCancel' });
    expect(String(bridge.callsOf('plugin:dialog|message')[0]!.args.message)).toContain('/d/plan.md');

    bridge.queueAnswer('plugin:dialog|save', '/d/plan');
    bridge.queueAnswer('plugin:dialog|message', true);
    await expect(saveMarkdownAs('text', 'x.md')).resolves.toBe('/d/plan.md');
    expect(bridge.disk.text('/d/plan.md')).toBe('text');
  });

  it('asks nothing when the lengthened name is free or the chosen name was kept', async () => {
    bridge.disk.writeText('/d/kept.md', 'old');
    bridge.queueAnswer('plugin:dialog|save', '/d/free');
    bridge.queueAnswer('plugin:dialog|save', '/d/kept.md');
    await saveMarkdownAs('a', 'x.md');
    await saveMarkdownAs('b', 'x.md');
    expect(bridge.callsOf('plugin:dialog|message')).toHaveLength(0);
    expect([bridge.disk.text('/d/free.md'), bridge.disk.text('/d/kept.md')]).toEqual(['a', 'b']);
  });

  it('answers nothing and writes nothing when the dialog is cancelled', async () => {
    bridge.queueAnswer('plugin:dialog|save', null);
    await expect(saveMarkdownAs('text', 'x.md')).resolves.toBeUndefined();
    expect(bridge.callsOf(WRITE)).toHaveLength(0);
  });

  it.each([
    ['C:\\Docs\\Plan.md', 'c:/docs/plan.MD', true],
    ['\\\\server\\share\\a.md', '\\\\SERVER\\share\\A.md', true],
    ['/home/a.md', '/home/a.md', true],
    ['/home/a.md', '/HOME/a.md', false],
    ['/home/a', '/home/a', false],
  ])('with the protected path %s the chosen %s is refused: %s', async (protectedPath, chosen, refused) => {
    bridge.disk.addFolder('/home');
    bridge.disk.addFolder('/HOME');
    bridge.queueAnswer('plugin:dialog|save', chosen);
    bridge.queueAnswer('plugin:fs|exists', false);
    const result = await outcome(saveMarkdownAs('text', 'x.md', protectedPath));
    if (refused) {
      expect(result).toEqual({ error: new Error('请选择其他文件名，原文件需要保留') });
      expect(bridge.callsOf(WRITE)).toHaveLength(0);
    } else {
      expect(result).not.toHaveProperty('error');
    }
  });

  it('refuses the protected file before asking about replacing it', async () => {
    bridge.disk.writeText('/d/plan.md', 'original');
    bridge.queueAnswer('plugin:dialog|save', '/d/plan');
    await expect(saveMarkdownAs('text', 'x.md', '/d/plan.md')).rejects.toThrow('请选择其他文件名，原文件需要保留');
    expect(bridge.callsOf('plugin:dialog|message')).toHaveLength(0);
    expect(bridge.disk.text('/d/plan.md')).toBe('original');
  });
});

describe('saveExportFile', () => {
  beforeEach(() => {
    bridge.disk.addFolder('/d');
  });

  it.each([
    ['/d/report.PDF', '/d/report.PDF'],
    ['/d/report', '/d/report.pdf'],
    ['/d/report.png', '/d/report.png.pdf'],
  ])('for pdf the chosen %s is written as %s, bytes directly', async (chosen, target) => {
    bridge.queueAnswer('plugin:dialog|save', chosen);
    await expect(saveExportFile(bytes(1, 2, 3), 'report.pdf', 'pdf', 'application/pdf')).resolves.toBe(target);
    expect([...bridge.disk.bytes(target)!]).toEqual([1, 2, 3]);
    expect(bridge.callsOf('plugin:dialog|save')[0]!.args).toEqual({
      options: { defaultPath: 'report.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] },
    });
    expect(bridge.callsOf('plugin:fs|write_file')).toHaveLength(1);
  });

  it('writes a text as UTF-8 through the text command, unchecked, and asks before replacing a lengthened name', async () => {
    bridge.disk.writeText('/d/page.html', 'old export');
    bridge.queueAnswer('plugin:dialog|save', '/d/page');
    bridge.queueAnswer('plugin:dialog|message', true);
    await expect(saveExportFile('<p>中</p>', 'page.html', 'html', 'text/html')).resolves.toBe('/d/page.html');
    expect(bridge.disk.text('/d/page.html')).toBe('<p>中</p>');
    expect(bridge.callsOf(READ)).toHaveLength(0);
  });
});

describe('dialogs', () => {
  it.each([
    [openMarkdownDialog, { multiple: false, filters: [{ name: 'Markdown', extensions: ['md', 'markdown', 'txt'] }] }],
    [openFolderDialog, { directory: true, multiple: false }],
    [openImportDialog, { multiple: false, filters: [{ name: 'Document', extensions: ['html', 'htm', 'docx'] }] }],
    [
      openImageDialog,
      { multiple: false, filters: [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'] }] },
    ],
  ])('%o asks with its options and answers the path, or nothing when cancelled', async (dialog, options) => {
    bridge.queueAnswer('plugin:dialog|open', '/d/chosen');
    bridge.queueAnswer('plugin:dialog|open', null);
    bridge.queueAnswer('plugin:dialog|open', ['/d/a', '/d/b']);
    await expect(dialog()).resolves.toBe('/d/chosen');
    await expect(dialog()).resolves.toBeUndefined();
    await expect(dialog()).resolves.toBeUndefined();
    expect(bridge.callsOf('plugin:dialog|open')[0]!.args).toEqual({ options });
  });

  it('without the desktop bridge, dialogs answer nothing and the save operations download', async () => {
    bridge.dispose();
    const clicked: { name: string; type: string }[] = [];
    const originalCreate = URL.createObjectURL;
    const originalRevoke = URL.revokeObjectURL;
    const revoked: string[] = [];
    URL.createObjectURL = (blob: Blob) => `blob:${blob.type}`;
    URL.revokeObjectURL = (url: string) => void revoked.push(url);
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
      clicked.push({ name: this.download, type: this.href });
    };
    try {
      await expect(openMarkdownDialog()).resolves.toBeUndefined();
      await expect(saveMarkdownAs('text', 'plan.md')).resolves.toBe('plan.md');
      await expect(saveExportFile('x', 'page.html', 'html', 'text/html')).resolves.toBe('page.html');
      expect(clicked).toEqual([
        { name: 'plan.md', type: 'blob:text/markdown;charset=utf-8' },
        { name: 'page.html', type: 'blob:text/html' },
      ]);
      expect(revoked).toEqual(['blob:text/markdown;charset=utf-8', 'blob:text/html']);
    } finally {
      URL.createObjectURL = originalCreate;
      URL.revokeObjectURL = originalRevoke;
      HTMLAnchorElement.prototype.click = click;
    }
  });
});

describe('listMarkdownFiles', () => {
  it('walks every folder depth first and answers the Markdown files sorted', async () => {
    for (const name of ['b.MD', 'a.txt', 'c.mdx', 'd.md.bak', 'x/y.markdown', '.hidden/z.md', 'x/deep/e/f.md']) {
      bridge.disk.writeText(`/f/${name}`, '');
    }
    await expect(listMarkdownFiles('/f')).resolves.toEqual([
      '/f/.hidden/z.md',
      '/f/a.txt',
      '/f/b.MD',
      '/f/x/deep/e/f.md',
      '/f/x/y.markdown',
    ]);
  });

  it('fails as a whole when one subfolder cannot be read', async () => {
    bridge.disk.writeText('/f/a.md', '');
    bridge.disk.writeText('/f/locked/b.md', '');
    bridge.fail(on('plugin:fs|read_dir', '/f/locked'), 'failed to read directory at path: /f/locked with error: Permission denied');
    await expect(listMarkdownFiles('/f')).rejects.toThrow('failed to read directory at path: /f/locked');
  });
});

describe('listMarkdownFolder', () => {
  it('passes over unreadable folders below the folder, names them and lists the rest', async () => {
    for (const name of ['a.md', 'locked/b.md', 'x/locked/c.md', 'x/d.md']) bridge.disk.writeText(`/f/${name}`, '');
    const denied = (path: string) => `failed to read directory at path: ${path} with error: Permission denied`;
    bridge.fail(on('plugin:fs|read_dir', '/f/locked'), denied('/f/locked'));
    bridge.fail(on('plugin:fs|read_dir', '/f/x/locked'), denied('/f/x/locked'));
    await expect(listMarkdownFolder('/f')).resolves.toEqual({
      files: ['/f/a.md', '/f/x/d.md'],
      unreadableFolders: ['/f/locked', '/f/x/locked'],
    });
  });

  it('fails when the folder itself cannot be read', async () => {
    bridge.disk.writeText('/f/a.md', '');
    bridge.fail(on('plugin:fs|read_dir', '/f'), 'failed to read directory at path: /f with error: Permission denied');
    await expect(listMarkdownFolder('/f')).rejects.toThrow('failed to read directory at path: /f');
  });
});
