// Importing HTML and DOCX files as new documents.

export function useImport() {
  /** Asks for an HTML or DOCX file and opens it as a new document. Does nothing yet. */
  async function importDocument(): Promise<void> {}

  return { importDocument };
}
