import { useMessage } from 'naive-ui';
import {
  defineAsyncComponent,
  defineComponent,
  h,
  inject,
  onMounted,
  provide,
  ref,
  type Component,
  type InjectionKey,
} from 'vue';
import { loadFailureText } from './loadLazily';

const loadFailed: InjectionKey<(error: unknown) => void> = Symbol('lazy component failed to load');

// Shown in place of a component whose chunk did not load: it only tells the wrapper around it.
const LoadFailure = defineComponent({
  props: { error: { type: null, required: true } },
  setup(props) {
    const report = inject(loadFailed);
    onMounted(() => report?.(props.error));
    return () => null;
  },
});

/**
 * A component whose code is loaded with its first mount, as a chunk of its own. When the chunk
 * cannot be loaded, the user sees "<what>加载失败：<reason>" as an error message, the wrapper emits
 * `loadFailed` (the host undoes whatever asked for it) and renders nothing; the next mount tries
 * again. Attributes, listeners and slots pass through to the loaded component.
 *
 * With `mountWhen`, the wrapper itself stays empty until that test of its attributes first holds
 * (a dialog is mounted when it is first shown, not with the page), and keeps the component mounted
 * from then on so that it can animate its own closing.
 */
export function lazyComponent<T extends Component>(
  what: string,
  loader: () => Promise<{ default: T }>,
  mountWhen?: (attrs: Record<string, unknown>) => boolean,
): T {
  const Loaded = defineAsyncComponent({ loader: () => loader().then((module) => module.default), errorComponent: LoadFailure });
  const wrapper = defineComponent({
    name: 'LazyComponent',
    inheritAttrs: false,
    emits: ['loadFailed'],
    setup(_, { attrs, slots, emit }) {
      const messages = useMessage();
      const failures = ref(0);
      let mounted = false;
      let wasWanted = false;
      provide(loadFailed, (error) => {
        messages.error(loadFailureText(what, error));
        mounted = false;
        failures.value += 1;
        emit('loadFailed');
      });
      return () => {
        // A failure renders again (and unmounts). Without `mountWhen` the first render mounts and
        // a failure unmounts for good; with it, every new rise of the test mounts (and loads) again.
        const failed = failures.value > 0;
        const wanted = mountWhen ? mountWhen(attrs) : !failed;
        if (wanted && !wasWanted) mounted = true;
        wasWanted = wanted;
        return mounted ? h(Loaded, attrs, slots) : null;
      };
    },
  });
  // Typed as the loaded component, so that hosts' templates check its properties and events.
  return wrapper as unknown as T;
}

/** A modal dialog, loaded when its `show` attribute is first true. */
export function lazyDialog<T extends Component>(
  what: string,
  loader: () => Promise<{ default: T }>,
  shownBy: (attrs: Record<string, unknown>) => boolean = (attrs) => attrs.show === true,
): T {
  return lazyComponent(what, loader, shownBy);
}
