// A test-only page: the Markdown engine on the window, and the preview beside the source editor the
// way the workbench lays them out, under a stand-in top bar that records its clicks. The browser
// tests and the rendering benchmarks drive it.
import { NMessageProvider } from 'naive-ui';
import { createApp, defineComponent, h, ref } from 'vue';
import EditorPane from '../../../editors/source/EditorPane.vue';
import MarkdownPreview from '../../../editors/preview/MarkdownPreview.vue';
import { htmlFileToMarkdown, wordToMarkdown } from '../../../export/documentConversion';
import { captureBlockHtml, renderBlocks } from '../../../markdown/blocks';
import { drawDiagrams } from '../../../markdown/diagrams';
import { htmlToMarkdown } from '../../../markdown/htmlToMarkdown';
import { extractOutline } from '../../../markdown/outline';
import { randomSource, randomText } from '../../../markdown/fuzzText';
import { markdown } from '../../../markdown/parser';
import { assignHeadingIds, renderMarkdown, renderMarkdownEach } from '../../../markdown/render';
import { serializePreview } from '../../../markdown/serializePreview';
import '../../../styles/global.css';
import '../../../styles/markdown.css';

export interface MarkdownHarness {
  renderMarkdown: typeof renderMarkdown;
  renderMarkdownEach: typeof renderMarkdownEach;
  /** Seeded random Markdown, as the unit tests make it. */
  randomTexts(seed: number, count: number): string[];
  renderBlocks: typeof renderBlocks;
  captureBlockHtml: typeof captureBlockHtml;
  extractOutline: typeof extractOutline;
  assignHeadingIds: typeof assignHeadingIds;
  drawDiagrams: typeof drawDiagrams;
  htmlToMarkdown: typeof htmlToMarkdown;
  serializePreview: typeof serializePreview;
  htmlFileToMarkdown: typeof htmlFileToMarkdown;
  wordToMarkdown: typeof wordToMarkdown;
  /** The parser's HTML with no sanitiser after it. */
  parseUnsanitized(text: string): string;
  /** Shows the text in the preview (and the source editor); `renders` counts finished renders. */
  show(content: string, filePath?: string | null): void;
  renders: number;
  topBarClicks: number;
  setLayout(layout: 'split' | 'preview'): void;
  setWidth(px: number): void;
  setDark(dark: boolean): void;
}

declare global {
  interface Window {
    markdownHarness: MarkdownHarness;
  }
}

const Harness = defineComponent(() => {
  const content = ref('');
  const filePath = ref<string | null>(null);
  const layout = ref<'split' | 'preview'>('preview');
  const width = ref(1200);
  const dark = ref(false);

  window.markdownHarness = {
    renderMarkdown,
    renderMarkdownEach,
    randomTexts(seed, count) {
      const random = randomSource(seed);
      return Array.from({ length: count }, () => randomText(random));
    },
    renderBlocks,
    captureBlockHtml,
    extractOutline,
    assignHeadingIds,
    drawDiagrams,
    htmlToMarkdown,
    serializePreview,
    htmlFileToMarkdown,
    wordToMarkdown,
    parseUnsanitized: (text) => markdown.parse(text) as string,
    show(text, path = null) {
      content.value = text;
      filePath.value = path;
    },
    renders: 0,
    topBarClicks: 0,
    setLayout: (value) => (layout.value = value),
    setWidth: (px) => (width.value = px),
    setDark: (value) => (dark.value = value),
  };

  return () =>
    h(NMessageProvider, null, () =>
      h('div', { class: { 'theme-dark': dark.value }, style: { display: 'grid', gridTemplateRows: '52px 600px', width: `${width.value}px` } }, [
        h('button', { class: 'topbar', onClick: () => window.markdownHarness.topBarClicks++ }, 'top bar'),
        h(
          'section',
          {
            class: 'editor-workspace',
            style: {
              display: 'grid',
              minHeight: 0,
              gridTemplateColumns: layout.value === 'split' ? 'minmax(0, 50%) 5px minmax(0, 1fr)' : 'minmax(0, 1fr)',
              '--reading-width': '860px',
              '--reading-font': '15px',
              background: 'var(--canvas)',
            },
          },
          [
            layout.value === 'split'
              ? [h(EditorPane, { modelValue: content.value, placeholder: '', fontSize: 15, canUndo: false, canRedo: false }), h('div')]
              : [],
            h(MarkdownPreview, {
              key: 'preview',
              content: content.value,
              filePath: filePath.value,
              editable: false,
              showToolbar: false,
              canUndo: false,
              canRedo: false,
              onRendered: () => window.markdownHarness.renders++,
            }),
          ],
        ),
      ]),
    );
});

createApp(Harness).mount('#app');
