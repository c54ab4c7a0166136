import { describe, expect, it, vi } from 'vitest';
import { shortcutKeyHandler, type ShortcutActions } from './shortcuts';

function actions(fullscreen = false) {
  return {
    pageFullscreen: () => fullscreen,
    exitPageFullscreen: vi.fn(),
    undo: vi.fn(),
    save: vi.fn(),
    requestOpen: vi.fn(),
    newDocument: vi.fn(),
    openFind: vi.fn(),
  } satisfies ShortcutActions;
}

const editingArea = document.createElement('section');
editingArea.className = 'editor-workspace';
const inEditor = document.createElement('div');
editingArea.append(inEditor);
const filenameField = document.createElement('input');
document.body.append(editingArea, filenameField);

interface Press {
  key: string;
  ctrl?: boolean;
  meta?: boolean;
  shift?: boolean;
  alt?: boolean;
  composing?: boolean;
  target?: Element;
  fullscreen?: boolean;
}

/** Presses the key at its target and answers which action ran with what, and whether the default was prevented. */
function press({ key, ctrl = false, meta = false, shift = false, alt = false, composing = false, target = inEditor, fullscreen = false }: Press) {
  const recorded = actions(fullscreen);
  const handler = shortcutKeyHandler(recorded);
  const event = new KeyboardEvent('keydown', { key, ctrlKey: ctrl, metaKey: meta, shiftKey: shift, altKey: alt, isComposing: composing, bubbles: true, cancelable: true });
  target.addEventListener('keydown', handler as EventListener, { once: true });
  target.dispatchEvent(event);
  const ran = (Object.entries(recorded) as [string, unknown][])
    .filter(([, mock]) => vi.isMockFunction(mock) && mock.mock.calls.length > 0)
    .map(([name, mock]) => [name, ...(mock as ReturnType<typeof vi.fn>).mock.calls[0]!]);
  return { ran, prevented: event.defaultPrevented };
}

describe('handleShortcutKey', () => {
  it.each<[string, Press, unknown[][], boolean]>([
    ['Ctrl+Z undoes', { key: 'z', ctrl: true }, [['undo', false]], true],
    ['Ctrl+Y redoes', { key: 'y', ctrl: true }, [['undo', true]], true],
    ['Ctrl+Shift+Z redoes', { key: 'Z', ctrl: true, shift: true }, [['undo', true]], true],
    ['Ctrl+Shift+Y redoes', { key: 'Y', ctrl: true, shift: true }, [['undo', true]], true],
    ['Meta+Z undoes', { key: 'z', meta: true }, [['undo', false]], true],
    ['Meta+Shift+Z redoes', { key: 'z', meta: true, shift: true }, [['undo', true]], true],
    ['Ctrl+Z in the file-name field is the field own', { key: 'z', ctrl: true, target: filenameField }, [], false],
    ['Ctrl+Y in the file-name field is the field own', { key: 'y', ctrl: true, target: filenameField }, [], false],
    ['Ctrl+S saves', { key: 's', ctrl: true }, [['save', false]], true],
    ['Ctrl+Shift+S saves as', { key: 'S', ctrl: true, shift: true }, [['save', true]], true],
    ['Alt+Ctrl+S still saves', { key: 's', ctrl: true, alt: true }, [['save', false]], true],
    ['Ctrl+S outside the editing area saves', { key: 's', ctrl: true, target: filenameField }, [['save', false]], true],
    ['Ctrl+O asks what to open', { key: 'o', ctrl: true }, [['requestOpen']], true],
    ['Ctrl+Shift+O likewise', { key: 'O', ctrl: true, shift: true }, [['requestOpen']], true],
    ['Ctrl+N adds a document', { key: 'n', ctrl: true }, [['newDocument']], true],
    ['Ctrl+Shift+N likewise', { key: 'N', ctrl: true, shift: true }, [['newDocument']], true],
    ['Ctrl+F opens the find bar', { key: 'f', ctrl: true }, [['openFind']], true],
    ['Ctrl+Shift+F likewise', { key: 'F', ctrl: true, shift: true }, [['openFind']], true],
    ['Ctrl+S while composing does nothing', { key: 's', ctrl: true, composing: true }, [], false],
    ['Escape in page full screen leaves it', { key: 'Escape', fullscreen: true }, [['exitPageFullscreen']], true],
    ['Escape otherwise passes', { key: 'Escape' }, [], false],
    ['S without Ctrl passes', { key: 's' }, [], false],
    ['Ctrl+B passes', { key: 'b', ctrl: true }, [], false],
  ])('%s', (_, pressed, ran, prevented) => {
    expect(press(pressed)).toEqual({ ran, prevented });
  });
});
