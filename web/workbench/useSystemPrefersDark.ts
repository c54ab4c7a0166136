import { onScopeDispose, ref, type Ref } from 'vue';

const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

/**
 * Whether the system's colour scheme is dark, following its changes while the calling scope lives.
 * The query is asked once; afterwards every "change" event carries the new state.
 */
export function useSystemPrefersDark(): Readonly<Ref<boolean>> {
  const query = window.matchMedia(DARK_SCHEME_QUERY);
  const prefersDark = ref(query.matches);
  const onChange = (event: MediaQueryListEvent) => {
    prefersDark.value = event.matches;
  };
  query.addEventListener('change', onChange);
  onScopeDispose(() => query.removeEventListener('change', onChange));
  return prefersDark;
}
