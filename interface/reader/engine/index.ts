// The PDF rendering engine as the reader uses it: documents opened from bytes and parsed in one shared
// background worker, with the character maps and standard fonts the build ships under /pdfjs/.
import './polyfills';
import {
  getDocument,
  GlobalWorkerOptions,
  RenderingCancelledException,
  TextLayer,
  type PDFDocumentLoadingTask,
  type PDFDocumentProxy,
  type PDFPageProxy,
} from 'pdfjs-dist';

export { RenderingCancelledException, TextLayer, type PDFDocumentLoadingTask, type PDFDocumentProxy, type PDFPageProxy };

/** Where the build publishes the engine's data files (see vite.config.ts). */
export const engineAssetBase = '/pdfjs/';

function ensureWorker(): void {
  if (GlobalWorkerOptions.workerPort !== null) return;
  GlobalWorkerOptions.workerPort = new Worker(new URL('./pdfWorker.ts', import.meta.url), { type: 'module' });
}

/**
 * Starts parsing a document. The bytes are copied, since the engine hands its buffer to the worker and
 * the caller (the file cache) may keep using its own.
 */
export function openPdfDocument(bytes: ArrayBuffer): PDFDocumentLoadingTask {
  ensureWorker();
  return getDocument({
    data: new Uint8Array(bytes.slice(0)),
    cMapUrl: `${engineAssetBase}cmaps/`,
    cMapPacked: true,
    standardFontDataUrl: `${engineAssetBase}standard_fonts/`,
    isEvalSupported: false,
    enableXfa: false,
  });
}
