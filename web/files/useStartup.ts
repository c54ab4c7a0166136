import { useEditorStore } from '../store/editor';

// The start-up sequence that the workspace runs once when it mounts. Loading the local data is its
// first step; the shell listeners, the start-up files or the saved session, the folder panel, the
// external-change poller and the keyboard handler follow it as their flows arrive.
export function useStartup() {
  const editor = useEditorStore();

  async function runStartup(): Promise<void> {
    await editor.initialize();
  }

  return { runStartup };
}
