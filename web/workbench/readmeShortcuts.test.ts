// The README's shortcut table is what users read instead of the code: every key it lists must be
// one the workbench's handler takes where the table says, and every key the handler takes must be
// listed. The handler is probed with real key events over every key a keyboard can send, so a key
// added to or dropped from it fails here until the README follows.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { shortcutKeyHandler, type ShortcutActions } from './shortcuts';

const readme = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../README.md'), 'utf8');

/** Where a key is pressed: with the focus in an editor or elsewhere, in page full screen or not. */
interface Place {
  inEditor: boolean;
  fullscreen: boolean;
}
const PLACES: Place[] = [
  { inEditor: true, fullscreen: false },
  { inEditor: false, fullscreen: false },
  { inEditor: true, fullscreen: true },
  { inEditor: false, fullscreen: true },
];

/** The README's words for where a row applies, and the places they mean. */
const WHERE: Record<string, (place: Place) => boolean> = {
  'anywhere in the window': () => true,
  'in the source editor or the preview': (place) => place.inEditor,
  'in page full screen': (place) => place.fullscreen,
};

interface Chord {
  key: string;
  ctrl: boolean;
  shift: boolean;
}

interface Row {
  chords: Chord[];
  where: string;
  text: string;
}

const NAMED_KEYS = ['Escape', 'Enter', 'Tab', 'Backspace', 'Delete', 'Insert', 'Home', 'End', 'PageUp', 'PageDown', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', ' '];
const KEYS = [
  ...'abcdefghijklmnopqrstuvwxyz0123456789`-=[]\\;\',./',
  ...NAMED_KEYS,
  ...Array.from({ length: 12 }, (_, i) => `F${i + 1}`),
];

const ANY_MODIFIERS = ' (any modifiers)';

/**
 * "Ctrl+Shift+S" as a chord, letters as the key value a browser sends without Shift; a key written
 * with " (any modifiers)" stands for itself with and without Ctrl and Shift.
 */
function parseChords(text: string): Chord[] {
  const any = text.endsWith(ANY_MODIFIERS);
  const parts = (any ? text.slice(0, -ANY_MODIFIERS.length) : text).trim().split('+');
  const name = parts.pop()!;
  const modifiers = new Set(parts);
  for (const modifier of modifiers) if (modifier !== 'Ctrl' && modifier !== 'Shift') throw new Error(`unknown modifier in ${text}`);
  const key = name.length === 1 ? name.toLowerCase() : name;
  if (!KEYS.includes(key)) throw new Error(`unknown key in ${text}`);
  if (!any) return [{ key, ctrl: modifiers.has('Ctrl'), shift: modifiers.has('Shift') }];
  return [false, true].flatMap((ctrl) => [false, true].map((shift) => ({ key, ctrl, shift })));
}

const chordName = ({ key, ctrl, shift }: Chord) => [ctrl && 'Ctrl', shift && 'Shift', key.length === 1 ? key.toUpperCase() : key].filter(Boolean).join('+');

/** The rows of the first table under the README's "Keyboard shortcuts" heading. */
function shortcutTable(markdown: string): Row[] {
  const section = markdown.split(/^## /m).find((part) => part.startsWith('Keyboard shortcuts\n'));
  if (!section) throw new Error('the README has no "Keyboard shortcuts" section');
  const lines = section.split('\n').filter((line) => line.startsWith('|'));
  const cells = (line: string) => line.slice(1, -1).split('|').map((cell) => cell.trim());
  expect(cells(lines[0]!)).toEqual(['Keys', 'Where', 'What it does']);
  return lines.slice(2).map((line) => {
    const [keys, where, text] = cells(line) as [string, string, string];
    return { chords: keys.split(',').flatMap(parseChords), where, text };
  });
}

const editingArea = document.createElement('section');
editingArea.className = 'editor-workspace';
const inEditor = document.createElement('div');
editingArea.append(inEditor);
const filenameField = document.createElement('input');
document.body.append(editingArea, filenameField);

/**
 * Presses a chord in a place and answers what the handler did with it: the actions it called, or
 * null when it left the key alone. Actions are recorded whatever their names, so that the probe
 * needs no change when the handler gains one.
 */
function press(chord: Chord, place: Place, extra: { meta?: boolean; alt?: boolean } = {}): string | null {
  const calls: unknown[][] = [];
  const actions = new Proxy({} as ShortcutActions, {
    get: (_, name) =>
      name === 'pageFullscreen' ? () => place.fullscreen : (...args: unknown[]) => void calls.push([String(name), ...args]),
  });
  const key = chord.shift && chord.key.length === 1 ? chord.key.toUpperCase() : chord.key;
  const event = new KeyboardEvent('keydown', {
    key,
    ctrlKey: chord.ctrl && !extra.meta,
    metaKey: !!extra.meta,
    shiftKey: chord.shift,
    altKey: !!extra.alt,
    bubbles: true,
    cancelable: true,
  });
  const handler = shortcutKeyHandler(actions) as EventListener;
  document.addEventListener('keydown', handler);
  (place.inEditor ? inEditor : filenameField).dispatchEvent(event);
  document.removeEventListener('keydown', handler);
  if (!event.defaultPrevented && calls.length === 0) return null;
  return JSON.stringify({ calls, prevented: event.defaultPrevented });
}

const rows = shortcutTable(readme);
const placeName = (place: Place) => `${place.inEditor ? 'in an editor' : 'outside the editors'}${place.fullscreen ? ', page full screen' : ''}`;

describe("the README's shortcut table", () => {
  it('says where each row applies in words that name places', () => {
    expect(rows.length).toBeGreaterThan(0);
    for (const row of rows) expect(Object.keys(WHERE), `row ${row.text}`).toContain(row.where);
  });

  it.each(rows.map((row) => [row.chords.map(chordName).join(', '), row] as const))(
    '%s is taken exactly where the row says, and all its keys do the same',
    (_, row) => {
      const applies = WHERE[row.where]!;
      const outcomes = new Set<string>();
      for (const place of PLACES) {
        for (const chord of row.chords) {
          const outcome = press(chord, place);
          if (applies(place)) {
            expect(outcome, `${chordName(chord)} ${placeName(place)}`).not.toBeNull();
            outcomes.add(outcome!);
          } else {
            expect(outcome, `${chordName(chord)} ${placeName(place)} is not the row's place`).toBeNull();
          }
        }
      }
      expect([...outcomes], 'one action per row').toHaveLength(1);
    },
  );

  it('gives each row an action of its own', () => {
    const actionOf = (row: Row) => press(row.chords[0]!, PLACES.find(WHERE[row.where]!)!);
    const actions = rows.map(actionOf);
    expect(new Set(actions).size).toBe(rows.length);
  });

  it('lists every key the handler takes, in every place it takes it', () => {
    const missing: string[] = [];
    for (const key of KEYS) {
      for (const ctrl of [false, true]) {
        for (const shift of [false, true]) {
          const chord = { key, ctrl, shift };
          for (const place of PLACES) {
            if (press(chord, place) === null) continue;
            const listed = rows.some((row) => WHERE[row.where]!(place) && row.chords.some((c) => chordName(c) === chordName(chord)));
            if (!listed) missing.push(`${chordName(chord)} ${placeName(place)}`);
          }
        }
      }
    }
    expect(missing).toEqual([]);
  });

  // The README says the Meta key works as Ctrl and that Alt changes nothing; both hold for every
  // key, listed or not.
  it('holds its note on Meta and Alt for every key', () => {
    const differing: string[] = [];
    for (const key of KEYS) {
      for (const shift of [false, true]) {
        for (const place of PLACES) {
          const chord = { key, ctrl: true, shift };
          const withCtrl = press(chord, place);
          if (press(chord, place, { meta: true }) !== withCtrl) differing.push(`Meta for ${chordName(chord)} ${placeName(place)}`);
          if (press(chord, place, { alt: true }) !== withCtrl) differing.push(`Alt with ${chordName(chord)} ${placeName(place)}`);
          const bare = { key, ctrl: false, shift };
          if (press(bare, place, { alt: true }) !== press(bare, place)) differing.push(`Alt with ${chordName(bare)} ${placeName(place)}`);
        }
      }
    }
    expect(differing).toEqual([]);
  });
});
