import { onScopeDispose, ref, type Ref } from 'vue';

/**
 * Whether the media query matches, following its changes while the calling scope lives. The query
 * is asked once; afterwards every "change" event carries the new state.
 */
export function useMediaQuery(query: string): Readonly<Ref<boolean>> {
  const list = window.matchMedia(query);
  const matches = ref(list.matches);
  const onChange = (event: MediaQueryListEvent) => {
    matches.value = event.matches;
  };
  list.addEventListener('change', onChange);
  onScopeDispose(() => list.removeEventListener('change', onChange));
  return matches;
}
