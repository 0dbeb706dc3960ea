// Opens ?file=<address> in pdf.js's PDFViewer and reports to the bench: each page that
// finished rendering (the viewer's "pagerendered" event) goes to `window.vmrBench.drawn`, which the
// bench installs before this script runs; `window.vmrReference` holds the page count, the failure
// to open a file, and `open(address)`, which shows another file in the same viewer.
import * as pdfjsLib from '/pdfjs/build/pdf.mjs';

// pdf_viewer.mjs reads the library from this global when it is evaluated, so it is imported after.
globalThis.pdfjsLib = pdfjsLib;
pdfjsLib.GlobalWorkerOptions.workerSrc = '/pdfjs/build/pdf.worker.mjs';
const { EventBus, PDFLinkService, PDFViewer } = await import('/pdfjs/web/pdf_viewer.mjs');

/** @type {{ failure: string | null, pages: number, open?: (address: string) => Promise<void> }} */
const state = { failure: null, pages: 0 };
window.vmrReference = state;

const file = new URLSearchParams(location.search).get('file');
const container = /** @type {HTMLDivElement} */ (document.getElementById('viewerContainer'));
const eventBus = new EventBus();
const linkService = new PDFLinkService({ eventBus });
const viewer = new PDFViewer({ container, eventBus, linkService });
linkService.setViewer(viewer);
// The viewer's 100 % draws a PDF point as 96/72 CSS pixels; the reader's 100 % draws it as one, so
// the pages are shown at the reader's size and both draw the same number of pixels per page.
eventBus.on('pagesinit', () => {
  viewer.currentScale = 1 / pdfjsLib.PixelsPerInch.PDF_TO_CSS_UNITS;
});
eventBus.on('pagerendered', (/** @type {{ pageNumber: number }} */ event) => {
  window.vmrBench?.drawn(event.pageNumber);
});

// One worker for every document, as a viewer that opens file after file keeps it.
const worker = new pdfjsLib.PDFWorker();
/** @type {{ destroy(): Promise<void> } | null} */
let current = null;

/**
 * Shows `address` in place of the open document, as a viewer that opens another file does.
 * @param {string} address
 */
async function open(address) {
  const document = await pdfjsLib.getDocument({ url: address, worker }).promise;
  const previous = current;
  current = document;
  state.pages = document.numPages;
  viewer.setDocument(document);
  linkService.setDocument(document, null);
  await previous?.destroy();
}
state.open = (/** @type {string} */ address) =>
  open(address).catch((error) => {
    state.failure = error instanceof Error ? error.message : String(error);
  });

if (file) await state.open(file);
else state.failure = 'no ?file= given';
