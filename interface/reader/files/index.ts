// PDF files of papers: loading with the local cache, downloads and exports, cache upkeep.
export {
  cacheUploadedFiles,
  defaultPdfName,
  downloadName,
  downloadPaperExport,
  downloadPaperPdf,
  exportName,
  loadFailedMessage,
  loadPdfBytes,
  offlineNoCopyMessage,
  openPaperPdf,
  openPaperPdfWhileRecordLoads,
  purgePaper,
  type LoadedPdf,
  type PdfVariant,
} from './pdfFiles';
export { PdfCache, versionKey, type PdfCacheRecord, type PdfVersion } from './pdfCache';
