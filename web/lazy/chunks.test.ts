// @vitest-environment node
// The production build: what the first screen does not show arrives in chunks of its own, loaded with
// a dynamic import on first use, and nothing of it is in the entry script or what that imports.
import { fileURLToPath } from 'node:url';
import type { OutputAsset, OutputChunk, RolldownOutput } from 'rolldown';
import { build } from 'vite';
import { beforeAll, describe, expect, it } from 'vitest';

const webRoot = fileURLToPath(new URL('..', import.meta.url));

/** The lazily loaded parts, by the module that each chunk starts from. */
const LAZY_PARTS = [
  'files/UnsavedChangesDialog.vue',
  'files/SaveFailureDialog.vue',
  'files/ExternalChangeDialog.vue',
  'workbench/OpenChooserDialog.vue',
  'editors/EmojiPicker.vue',
  'workbench/ReadingSettings.vue',
  'workbench/RecentFilesDialog.vue',
  'workbench/HelpDialog.vue',
  'workbench/AboutDialog.vue',
  'workbench/FilePanel.vue',
  'export/ExportDialog.vue',
  'workbench/FileMenu.vue',
  'editors/preview/PreviewTableMenu.vue',
];

/** Libraries that the first screen never needs, by the folder of their modules. */
const HEAVY_LIBRARIES = [
  ...['katex', 'mermaid', 'turndown', 'mammoth', 'html-to-image', 'jspdf'],
  // the component library's menu (its theme's colours come with the themes of the first screen)
  'naive-ui/es/dropdown/src',
].map((name) => `/node_modules/${name}/`);

interface ManifestChunk {
  file: string;
  src?: string;
  isEntry?: boolean;
  isDynamicEntry?: boolean;
  imports?: string[];
  dynamicImports?: string[];
}

let manifest: Record<string, ManifestChunk>;
let chunks: OutputChunk[];

beforeAll(async () => {
  const result = (await build({
    root: webRoot,
    configFile: fileURLToPath(new URL('../vite.config.ts', import.meta.url)),
    logLevel: 'error',
    build: { write: false, manifest: true },
  })) as RolldownOutput | RolldownOutput[];
  const output = (Array.isArray(result) ? result : [result]).flatMap((part) => part.output);
  chunks = output.filter((item): item is OutputChunk => item.type === 'chunk');
  const manifestAsset = output.find((item): item is OutputAsset => item.type === 'asset' && item.fileName === '.vite/manifest.json');
  manifest = JSON.parse(String(manifestAsset?.source));
}, 180_000);

/** The manifest keys the entry page loads before the first frame: its script and what that imports. */
function startupKeys(): Set<string> {
  const entry = Object.entries(manifest).find(([, chunk]) => chunk.isEntry);
  expect(entry, 'the build has an entry').toBeDefined();
  const keys = new Set<string>([entry![0]]);
  for (const key of keys) for (const imported of manifest[key]?.imports ?? []) keys.add(imported);
  return keys;
}

describe('the production build', () => {
  it.each(LAZY_PARTS)('loads %s as a chunk of its own, on first use', (part) => {
    const chunk = manifest[part];
    expect(chunk, `${part} is a chunk of the build`).toBeDefined();
    expect(chunk!.isDynamicEntry).toBe(true);
    const startup = startupKeys();
    expect(startup.has(part)).toBe(false);
    const startupFiles = [...startup].map((key) => manifest[key]!.file);
    expect(startupFiles).not.toContain(chunk!.file);
  });

  it('keeps the lazily loaded parts and the heavy libraries out of every script loaded at start', () => {
    const startupFiles = new Set([...startupKeys()].map((key) => manifest[key]!.file));
    const startupModules = chunks.filter((chunk) => startupFiles.has(chunk.fileName)).flatMap((chunk) => chunk.moduleIds);
    expect(startupModules.length).toBeGreaterThan(0);
    const lazyAtStart = startupModules.filter(
      (id) => LAZY_PARTS.some((part) => id.endsWith(`/${part}`)) || HEAVY_LIBRARIES.some((folder) => id.includes(folder)),
    );
    expect(lazyAtStart).toEqual([]);
  });

  it('bundles vue-i18n without its message compiler: only its error codes come along', () => {
    const compilerModules = chunks.flatMap((chunk) =>
      Object.entries(chunk.modules).filter(([id]) => id.includes('/node_modules/@intlify/message-compiler/')),
    );
    for (const [, module] of compilerModules) {
      expect(module.code ?? '').not.toMatch(/function (baseCompile|createParser|createTokenizer)\b/);
    }
    // the message service itself is there, at start
    const startupFiles = new Set([...startupKeys()].map((key) => manifest[key]!.file));
    const startupModules = chunks.filter((chunk) => startupFiles.has(chunk.fileName)).flatMap((chunk) => chunk.moduleIds);
    expect(startupModules.some((id) => id.includes('/node_modules/vue-i18n/'))).toBe(true);
  });
});
