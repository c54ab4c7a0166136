import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const webRoot = fileURLToPath(new URL('.', import.meta.url));

// The browser tests: the built page, served on 127.0.0.1 and driven in Debian's Chromium.
export default defineConfig({
  root: webRoot,
  test: {
    root: webRoot,
    environment: 'node',
    include: ['tests/browser/**/*.spec.ts'],
    globalSetup: ['tests/browser/globalSetup.ts'],
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
