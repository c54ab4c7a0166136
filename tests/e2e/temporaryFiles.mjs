// The temporary files that Quillbay's writer puts beside a document: ".name.<16 hex digits>.tmp".
import { readdirSync, watch } from 'node:fs';
import { dirname } from 'node:path';

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const tempPattern = (document) => new RegExp(`^\\.${escaped(document.split('/').pop())}\\.[0-9a-f]{16}\\.tmp$`);
export const tempFilesOf = (document) => readdirSync(dirname(document)).filter((name) => tempPattern(document).test(name));

// Resolves once a temporary file of the document appears beside it (inotify, and a look at what is
// there already in case it came before the watch).
export function temporaryFileAppears(document) {
  return new Promise((resolve) => {
    const watcher = watch(dirname(document), (_event, name) => {
      if (name && tempPattern(document).test(name)) done(name);
    });
    const done = (name) => {
      watcher.close();
      resolve(name);
    };
    const present = tempFilesOf(document);
    if (present.length > 0) done(present[0]);
  });
}
