// The PDF engine's background worker, with the language features it needs installed first.
import './polyfills';
import 'pdfjs-dist/build/pdf.worker.min.mjs';
