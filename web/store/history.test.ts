import { describe, expect, it } from 'vitest';
import { createHistory, recordHistory, stepHistory, type EditHistory } from './history';

const T = 1_700_000_000_000;

/** A step of a document's life: a coalesced typing step at a time, a step of its own, or undo/redo. */
type Step = ['type', string, number] | ['edit', string] | ['undo'] | ['redo'];

function big(letter: string, units: number): string {
  return letter.repeat(units);
}

/** Short texts as they are; long ones as "<first char>*<UTF-16 length>". */
function label(text: string): string {
  return text.length > 40 ? `${[...text][0]}*${text.length}` : text;
}

function run(steps: Step[], start = '', tabHistory: EditHistory = createHistory()) {
  let shown = start;
  for (const step of steps) {
    switch (step[0]) {
      case 'type':
        recordHistory(tabHistory, shown, step[1], true, step[2]);
        shown = step[1];
        break;
      case 'edit':
        recordHistory(tabHistory, shown, step[1], false, T);
        shown = step[1];
        break;
      case 'undo':
      case 'redo':
        shown = stepHistory(tabHistory, shown, step[0] === 'redo');
        break;
    }
  }
  return { tabHistory, shown };
}

interface Case {
  name: string;
  start?: string;
  fixture?: EditHistory;
  steps: Step[];
  past?: string[];
  future?: string[];
  shown?: string;
  lastInput?: number;
}

const manySteps: Step[] = Array.from({ length: 101 }, (_, i) => ['edit', `T${i + 1}`] as Step);
const astral = '😀'; // two UTF-16 code units

const cases: Case[] = [
  {
    name: 'typing steps 600 ms apart merge into one undo step',
    steps: [['type', 'a', T], ['type', 'ab', T + 600]],
    past: [''],
    lastInput: T + 600,
  },
  {
    name: 'typing steps 601 ms apart make two undo steps',
    steps: [['type', 'a', T], ['type', 'ab', T + 601]],
    past: ['', 'a'],
  },
  {
    name: 'steps 500 ms apart slide the window: four make one undo step',
    steps: [['type', 'a', T], ['type', 'ab', T + 500], ['type', 'abc', T + 1000], ['type', 'abcd', T + 1500]],
    past: [''],
    lastInput: T + 1500,
  },
  {
    name: 'a step of its own never merges, and the typing step after it starts a new one',
    steps: [['type', 'a', T], ['edit', 'ab'], ['type', 'abc', T + 10]],
    past: ['', 'a', 'ab'],
  },
  {
    name: 'typing after an undo pushes a snapshot and empties the redo list',
    steps: [['type', 'a', T], ['type', 'ab', T + 100], ['undo'], ['type', 'x', T + 200]],
    past: [''],
    future: [],
    shown: 'x',
  },
  {
    name: 'the same text again changes nothing: a possible redo stays possible',
    steps: [['edit', 'a'], ['edit', 'ab'], ['undo'], ['type', 'a', T + 10]],
    past: [''],
    future: ['ab'],
    lastInput: 0,
  },
  {
    name: 'undo and redo move the shown text between the lists',
    steps: [['edit', 'a'], ['edit', 'ab'], ['undo'], ['undo'], ['redo']],
    past: [''],
    future: ['ab'],
    shown: 'a',
  },
  {
    name: 'an undo with nothing to undo keeps the text and leaves lastInput at 0',
    fixture: { past: [], future: ['later'], lastInput: T },
    start: 'now',
    steps: [['undo']],
    past: [],
    future: ['later'],
    shown: 'now',
    lastInput: 0,
  },
  {
    name: 'a typing step never merges while a redo is possible',
    fixture: { past: ['old'], future: ['redo target'], lastInput: T },
    start: 'shown',
    steps: [['type', 'shown!', T + 100]],
    past: ['old', 'shown'],
    future: [],
  },
  {
    name: 'a redo with nothing to redo ends the typing burst',
    steps: [['type', 'a', T], ['redo'], ['type', 'ab', T + 100]],
    past: ['', 'a'],
  },
  {
    name: '101 steps keep 100 snapshots: the oldest goes',
    start: 'T0',
    steps: manySteps,
    past: Array.from({ length: 100 }, (_, i) => `T${i + 1}`),
    shown: 'T101',
  },
  {
    name: 'two 3,000,000-unit snapshots exceed the limit: only the newest stays',
    start: big('a', 3_000_000),
    steps: [['edit', big('b', 3_000_000)], ['edit', big('c', 3_000_000)]],
    past: ['b*3000000'],
  },
  {
    name: 'exactly 5,000,000 units stay; one more snapshot drops the oldest',
    start: big('a', 1_000_000),
    steps: ['b', 'c', 'd', 'e', 'f', 'g'].map((l) => ['edit', big(l, 1_000_000)] as Step),
    past: ['b*1000000', 'c*1000000', 'd*1000000', 'e*1000000', 'f*1000000'],
  },
  {
    name: 'a newest snapshot over the limit stays alone',
    start: 'small',
    steps: [['edit', big('a', 6_000_000)], ['edit', 'after']],
    past: ['a*6000000'],
    shown: 'after',
  },
  {
    name: 'an astral character counts two units toward the limit',
    // 1,250,001 astral characters are 2,500,002 units; with 2,500,000 more the total exceeds
    // 5,000,000, although in code points it would be only 3,750,001.
    start: big(astral, 1_250_001),
    steps: [['edit', big('b', 2_500_000)], ['edit', 'c']],
    past: ['b*2500000'],
  },
];

describe('edit history', () => {
  it.each(cases)('$name', (c) => {
    const { tabHistory, shown } = run(c.steps, c.start, c.fixture ?? createHistory());
    if (c.past) expect(tabHistory.past.map(label)).toEqual(c.past);
    if (c.future) expect(tabHistory.future.map(label)).toEqual(c.future);
    if (c.shown !== undefined) expect(label(shown)).toBe(c.shown);
    if (c.lastInput !== undefined) expect(tabHistory.lastInput).toBe(c.lastInput);
  });

  it('undoes 101 steps back to the first changed text, not the original', () => {
    const { tabHistory, shown: last } = run(manySteps, 'T0');
    let shown = last;
    for (let i = 0; i < 100; i++) shown = stepHistory(tabHistory, shown);
    expect(shown).toBe('T1');
    expect(stepHistory(tabHistory, shown)).toBe('T1');
    // Redo walks the same line forward again to the newest text.
    for (let i = 0; i < 100; i++) shown = stepHistory(tabHistory, shown, true);
    expect(shown).toBe('T101');
  });

  it('keeps the astral snapshot that fits when its units do', () => {
    // 1,250,000 astral characters are exactly 2,500,000 units: two of them fit.
    const { tabHistory } = run([['edit', big('b', 2_500_000)], ['edit', 'c']], big(astral, 1_250_000));
    expect(tabHistory.past.map(label)).toEqual([`${astral}*2500000`, 'b*2500000']);
  });
});
