// The set-up the suites of the file flows share: the fake bridge around each test, a fresh editor
// store with files open as tabs, and the flows composed inside an effect scope that the test's
// clean-up stops, as the workbench's unmount would.
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, vi } from 'vitest';
import { effectScope, type EffectScope } from 'vue';
import { useEditorStore } from '../store/editor';
import { installFakeBridge, settle, type FakeBridge } from './fakeBridge';

export type EditorStore = ReturnType<typeof useEditorStore>;

/** The current test's fake bridge; `useFakeWorkspace` puts a new one on the page before each test. */
export let bridge: FakeBridge;

let scope: EffectScope | undefined;

export interface FakeWorkspaceOptions {
  /** Runs each test on fake timers, so that `wait` moves the clock. */
  fakeTimers?: boolean;
}

/** Registers the suite's per-test set-up and clean-up: the fake bridge, and the scope of the composed flows. */
export function useFakeWorkspace({ fakeTimers = false }: FakeWorkspaceOptions = {}): void {
  beforeEach(() => {
    if (fakeTimers) vi.useFakeTimers();
    bridge = installFakeBridge();
  });

  afterEach(() => {
    stopFlows();
    bridge.dispose();
    if (fakeTimers) vi.useRealTimers();
  });
}

/** A fresh pinia made active, and its editor store, not yet initialised. */
export function freshStore(): EditorStore {
  setActivePinia(createPinia());
  return useEditorStore();
}

/** Mocks of every kind of message the flows show. */
export function messageMocks() {
  return { success: vi.fn(), warning: vi.fn(), error: vi.fn(), info: vi.fn() };
}

export type MessageMocks = ReturnType<typeof messageMocks>;

/** Runs `compose` inside an effect scope that the test's clean-up stops (or `stopFlows`, earlier). */
export function composeInScope<T>(compose: () => T): T {
  scope = effectScope();
  return scope.run(compose)!;
}

/** Stops the flows composed last, as the workbench's unmount does. */
export function stopFlows(): void {
  scope?.stop();
  scope = undefined;
}

/**
 * A ready workspace: the welcome tab and the files given as open tabs (texts = their contents, on disk too),
 * with the flows `compose` wires up running and settled, and the bridge calls made so far forgotten.
 */
export async function openWorkspace<T extends object>(
  files: Record<string, string>,
  compose: (messages: MessageMocks) => T,
) {
  const editor = freshStore();
  await editor.initialize();
  for (const [path, text] of Object.entries(files)) {
    bridge.disk.writeText(path, text);
    await editor.loadDocument(path, path.slice(path.lastIndexOf('/') + 1), text);
  }
  const messages = messageMocks();
  const flows = composeInScope(() => compose(messages));
  await settle();
  bridge.calls.length = 0;
  const tabOf = (path: string) => editor.tabs.find((tab) => tab.filePath === path)!;
  const idOf = (path: string) => tabOf(path).id;
  return { ...flows, editor, messages, idOf, tabOf };
}

/** The user types: the active tab's text becomes `text`. */
export async function type(editor: EditorStore, text: string): Promise<void> {
  editor.updateContent(text, true);
  await settle();
}

/** Time passes by `ms`, with every promise callback run on the way. */
export async function wait(ms: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  await settle();
}
