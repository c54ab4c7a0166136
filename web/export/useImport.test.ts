// Importing files against the fake bridge's disk: the dialog, the two routes, the new tab with its
// name, content and undo step, and the failures. The sanitiser needs a real browser (happy-dom's DOM
// makes it drop and pass elements at random), so here it passes the page through; what it removes
// from a hostile page is tested in the browser suite (markdown.spec.ts).
import { Document, HeadingLevel, ImageRun, Packer, Paragraph, Table, TableCell, TableRow, TextRun } from 'docx';
import { describe, expect, it } from 'vitest';
import { UNTITLED_FILENAME } from '../store/documentTab';
import { bridge, openWorkspace, useFakeWorkspace } from '../tests/workspaceFixture';
import { wordToMarkdown } from './documentConversion';
import { useImport } from './useImport';

useFakeWorkspace();

const OPEN_DIALOG = 'plugin:dialog|open';
const SUCCESS = '文档已导入，请选择位置保存';
// One red pixel.
const PNG_BASE64 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

async function workspace() {
  const opened = await openWorkspace({}, (messages) => useImport({ messages }));
  const untitledTabs = () => opened.editor.tabs.filter((tab) => tab.filePath === null).length;
  const initialTabs = untitledTabs();
  /** Imports the file that the dialog answers. */
  const importFile = async (path: string | null) => {
    bridge.queueAnswer(OPEN_DIALOG, path);
    await opened.importDocument();
  };
  return { ...opened, importFile, newTabs: () => untitledTabs() - initialTabs };
}

async function wordDocument(title = 'Quarterly'): Promise<Uint8Array> {
  const png = Uint8Array.from(atob(PNG_BASE64), (c) => c.charCodeAt(0));
  const document = new Document({
    sections: [
      {
        children: [
          new Paragraph({ text: title, heading: HeadingLevel.HEADING_1 }),
          new Paragraph({
            children: [
              new TextRun({ text: 'bold', bold: true }),
              new TextRun(' and '),
              new TextRun({ text: 'italic', italics: true }),
              new TextRun(' <script>x</script>'),
            ],
          }),
          new Paragraph({ text: 'first', bullet: { level: 0 } }),
          new Paragraph({ text: 'second', bullet: { level: 0 } }),
          new Table({
            rows: [
              new TableRow({ children: [new TableCell({ children: [new Paragraph('a|b')] }), new TableCell({ children: [new Paragraph('c')] })] }),
            ],
          }),
          new Paragraph({ children: [new ImageRun({ type: 'png', data: png, transformation: { width: 1, height: 1 } })] }),
        ],
      },
    ],
  });
  return new Uint8Array(await Packer.toArrayBuffer(document));
}

describe('importDocument', () => {
  it('converts a page into a new active untitled tab, unsaved, with one undo step, and leaves the source alone', async () => {
    const { editor, messages, importFile } = await workspace();
    bridge.disk.writeText('/d/page.htm', '<html><body><h1>Title</h1><p>Some <b>text</b></p></body></html>');
    await importFile('/d/page.htm');
    expect(editor).toMatchObject({ filename: 'page.md', filePath: null, content: '# Title\n\nSome **text**', dirty: true });
    expect(messages.success).toHaveBeenCalledWith(SUCCESS);
    expect(messages.error).not.toHaveBeenCalled();
    expect(bridge.calls.filter((call) => call.command.includes('write'))).toEqual([]);
    expect(bridge.database.recentPaths()).toEqual([]);
    editor.undo();
    expect(editor.content).toBe('');
    expect(editor.canUndo).toBe(false);
  });

  it('does nothing when the dialog is cancelled or fails', async () => {
    const { messages, importFile, newTabs } = await workspace();
    await importFile(null);
    bridge.fail(OPEN_DIALOG, 'dialog broke', { once: true });
    await importFile('/d/never.html');
    expect(newTabs()).toBe(0);
    expect(messages.success).not.toHaveBeenCalled();
    expect(messages.error).not.toHaveBeenCalled();
  });

  it.each([
    ['notes.final.html', 'notes.final.md'],
    ['page.htm', 'page.md'],
    ['.hidden.html', '.hidden.md'],
  ])('names the tab after %s: %s', async (file, name) => {
    const { editor, importFile } = await workspace();
    bridge.disk.writeText(`/d/${file}`, '<p>x</p>');
    await importFile(`/d/${file}`);
    expect(editor.filename).toBe(name);
  });

  it('reads a file whose extension is not "docx" as a page, as an old .doc', async () => {
    const { editor, importFile } = await workspace();
    bridge.disk.writeText('/d/old.doc', 'plain <i>words</i>');
    await importFile('/d/old.doc');
    expect(editor).toMatchObject({ filename: 'old.md', content: 'plain _words_' });
  });

  it('converts a Word document by the lower-cased extension, pictures as data URLs, text escaped', async () => {
    const { editor, messages, importFile } = await workspace();
    const bytes = await wordDocument();
    bridge.disk.writeBytes('/d/Report.DOCX', bytes);
    await importFile('/d/Report.DOCX');
    expect(messages.error).not.toHaveBeenCalled();
    expect(editor.filename).toBe('Report.md');
    expect(editor.content).toBe(
      [
        '# Quarterly',
        '**bold** and _italic_ \\<script>x\\</script>',
        '- first\n- second',
        '| a\\|b | c |\n| --- | --- |',
        `![](data:image/png;base64,${PNG_BASE64})`,
      ].join('\n\n'),
    );
    expect(bridge.disk.bytes('/d/Report.DOCX')).toEqual(bytes);
  });

  it('hands the Word converter exactly the bytes, not the larger buffer a view of them lies in', async () => {
    // The view holds the first of two documents that share one buffer.
    const [first, second] = await Promise.all([wordDocument('First'), wordDocument('Second')]);
    const shared = new Uint8Array(first.length + second.length);
    shared.set(first);
    shared.set(second, first.length);
    expect(await wordToMarkdown(shared.subarray(0, first.length))).toMatch(/^# First\n/);
  });

  it.each([
    ['a path without an extension', '/d/README', (path: string) => path, 'path does not have an extension'],
    ['a file that cannot be read', '/d/gone.html', () => '/d/other', 'failed to open file at path: /d/gone.html with error: No such file or directory'],
  ])('fails on %s with the bridge\'s text and makes no tab', async (_name, path, stored, text) => {
    const { messages, importFile, newTabs } = await workspace();
    bridge.disk.writeText(stored(path), '<p>x</p>');
    await importFile(path);
    expect(messages.error).toHaveBeenCalledWith(`导入失败：${text}`);
    expect(messages.success).not.toHaveBeenCalled();
    expect(newTabs()).toBe(0);
  });

  it('fails on a file named .docx that is no Word package, and makes no tab', async () => {
    const { messages, importFile, newTabs } = await workspace();
    bridge.disk.writeText('/d/fake.docx', '<p>not a zip</p>');
    await importFile('/d/fake.docx');
    expect(messages.error).toHaveBeenCalledTimes(1);
    expect(messages.error.mock.calls[0]![0]).toMatch(/^导入失败：.+/);
    expect(newTabs()).toBe(0);
  });

  it('keeps the new tab, empty and untitled, when the name cannot be taken', async () => {
    const { editor, messages, importFile, newTabs } = await workspace();
    bridge.disk.writeText('/d/a.html', '<p>x</p>');
    bridge.fail('plugin:path|basename', 'path does not have a basename');
    await importFile('/d/a.html');
    expect(messages.error).toHaveBeenCalledWith('导入失败：path does not have a basename');
    expect(newTabs()).toBe(1);
    expect(editor).toMatchObject({ filename: UNTITLED_FILENAME, content: '' });
  });

  it('leaves an empty conversion clean, without an undo step, and still reports success', async () => {
    const { editor, messages, importFile } = await workspace();
    bridge.disk.writeText('/d/empty.html', '<html><body> <p></p> </body></html>');
    await importFile('/d/empty.html');
    expect(editor).toMatchObject({ filename: 'empty.md', content: '', dirty: false, canUndo: false });
    expect(messages.success).toHaveBeenCalledWith(SUCCESS);
  });

  it('makes a tab of its own for each import of the same file', async () => {
    const { editor, importFile, newTabs } = await workspace();
    bridge.disk.writeText('/d/a.html', '<p>x</p>');
    await importFile('/d/a.html');
    await importFile('/d/a.html');
    expect(newTabs()).toBe(2);
    expect(editor.tabs.slice(-2).map((tab) => [tab.filename, tab.content])).toEqual([
      ['a.md', 'x'],
      ['a.md', 'x'],
    ]);
  });

  describe('reads a page in the character set it declares', () => {
    const bytes = (...parts: (string | number[])[]) =>
      Uint8Array.from(parts.flatMap((part) => (typeof part === 'string' ? [...part].map((c) => c.charCodeAt(0)) : part)));

    it.each([
      ['GBK by meta charset', bytes('<meta charset="gbk"><p>', [0xc4, 0xe3, 0xba, 0xc3], '</p>'), '你好'],
      [
        'windows-1252 by http-equiv',
        bytes('<head><meta http-equiv="Content-Type" content="text/html; charset=windows-1252"></head><p>caf', [0xe9], '</p>'),
        'café',
      ],
      ['UTF-16LE by its byte-order mark', bytes([0xff, 0xfe], [0x3c, 0, 0x70, 0, 0x3e, 0, 0x2d, 0x4e, 0x87, 0x65]), '中文'],
      ['UTF-8 by its byte-order mark over a declaration', bytes([0xef, 0xbb, 0xbf], '<meta charset="gbk">', [0xe4, 0xb8, 0xad]), '中'],
      ['undeclared invalid UTF-8 with U+FFFD', bytes('<p>a', [0xff], 'b</p>'), 'a\uFFFDb'],
      ['an unknown label as UTF-8', bytes('<meta charset="nonsense"><p>', [0xe4, 0xb8, 0xad], '</p>'), '中'],
      ['a declaration past the first 1024 bytes as UTF-8', bytes(`<p>${' '.repeat(1024)}<meta charset="gbk">`, [0xe4, 0xb8, 0xad], '</p>'), '中'],
    ])('%s', async (_name, page, text) => {
      const { editor, importFile } = await workspace();
      bridge.disk.writeBytes('/d/page.html', page);
      await importFile('/d/page.html');
      expect(editor.content).toBe(text);
    });
  });
});
