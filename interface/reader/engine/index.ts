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
 * Starts parsing a document. The buffer is handed over to the worker without a copy, so `bytes` is
 * detached once this returns: the caller must not need it any more (the file cache keeps its own copy).
 */
export function openPdfDocument(bytes: ArrayBuffer): PDFDocumentLoadingTask {
  ensureWorker();
  return getDocument({
    data: new Uint8Array(bytes),
    cMapUrl: `${engineAssetBase}cmaps/`,
    cMapPacked: true,
    standardFontDataUrl: `${engineAssetBase}standard_fonts/`,
    isEvalSupported: false,
    enableXfa: false,
  });
}

/** Starts the background worker ahead of the first document, so opening a paper does not wait for it. */
export function startEngineWorker(): void {
  ensureWorker();
}
