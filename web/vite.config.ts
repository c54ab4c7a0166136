import { fileURLToPath } from 'node:url';
import vue from '@vitejs/plugin-vue';
import { defineConfig } from 'vitest/config';

const webRoot = fileURLToPath(new URL('.', import.meta.url));

// The output folder comes from the command line (the native build passes --outDir);
// Vite's default file names already carry a content hash and its entry tags carry crossorigin.
export default defineConfig({
  root: webRoot,
  base: '/',
  plugins: [vue()],
  // vue-i18n without its message compiler: the message tables go in as functions (i18n/).
  define: { __INTLIFY_DROP_MESSAGE_COMPILER__: 'true' },
  build: {
    assetsDir: 'assets',
  },
  test: {
    root: webRoot,
    environment: 'happy-dom',
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'tests/browser/**'],
    // The page bundle takes mammoth's browser build, which reads an `arrayBuffer`; its Node entry does not.
    alias: { mammoth: 'mammoth/mammoth.browser.js' },
    // A suite's first test also pays for importing the whole workspace, which takes seconds while
    // every suite of `make test` runs at once.
    testTimeout: 30_000,
    setupFiles: ['tests/unitSetup.ts'],
  },
});
