import type { Ref } from 'vue';
import { useMediaQuery } from './useMediaQuery';

/** Whether the system's colour scheme is dark, following its changes while the calling scope lives. */
export function useSystemPrefersDark(): Readonly<Ref<boolean>> {
  return useMediaQuery('(prefers-color-scheme: dark)');
}
