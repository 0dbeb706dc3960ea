// Getting a paper's PDF into the interface: from the local cache when it holds this version, else from
// the service through a short-lived file ticket, falling back to any cached copy of the paper when the
// service cannot be reached or refuses. Also the downloads of a paper's file and of its exports, and the
// cache upkeep after uploads and deletions.
import { api, apiBase, ApiError, isAbortError, saveBlobAs } from '../../foundation/api';
import { discardBody, unrecognisedAnswerMessage } from '../../foundation/api/request';
import { serviceFetch } from '../../foundation/platform';
import { PdfCache, type PdfVersion, versionKey } from './pdfCache';

export const offlineNoCopyMessage = '无法连接服务器，且本地没有缓存的 PDF';
export const loadFailedMessage = (status: number) => `加载失败 (${status})`;

/** The saved name of a paper without a file name. */
export const defaultPdfName = 'paper.pdf';

/** "original": the stored file; "annotated": a copy with the user's marks and notes fixed into it. */
export type PdfVariant = 'original' | 'annotated';

/** What one trip to the service gave. */
type ServiceOutcome =
  | { kind: 'bytes'; bytes: ArrayBuffer }
  | { kind: 'unreachable' }
  | { kind: 'refused'; status: number }
  | { kind: 'unusable'; error: Error };

const ticketOf = (answer: unknown): string | null => {
  if (typeof answer !== 'object' || answer === null) return null;
  const ticket = (answer as { ticket?: unknown }).ticket;
  return typeof ticket === 'string' && ticket !== '' ? ticket : null;
};

/**
 * Asks for a fresh ticket (bearer token, renewed once on 401) and fetches the file with it. The file
 * request carries no token and bypasses every HTTP cache: the ticket is the only credential, and a
 * cached answer could outlive it. Cancellations pass through unchanged.
 */
async function fetchFromService(paperId: number): Promise<ServiceOutcome> {
  let ticket: string | null;
  try {
    ticket = ticketOf(await api.createFileTicket(paperId));
  } catch (error) {
    if (isAbortError(error)) throw error;
    if (error instanceof ApiError) return { kind: 'refused', status: error.status };
    if (error instanceof Error && error.message === unrecognisedAnswerMessage) return { kind: 'unusable', error };
    return { kind: 'unreachable' };
  }
  if (ticket === null) return { kind: 'unusable', error: new Error(unrecognisedAnswerMessage) };

  const url = `${apiBase()}/api/papers/${paperId}/file?disposition=inline&ticket=${encodeURIComponent(ticket)}`;
  let response: Response;
  try {
    response = await serviceFetch(url, { cache: 'no-store' });
  } catch (error) {
    if (isAbortError(error)) throw error;
    return { kind: 'unreachable' };
  }
  if (!response.ok) {
    discardBody(response);
    return { kind: 'refused', status: response.status };
  }
  try {
    return { kind: 'bytes', bytes: await response.arrayBuffer() };
  } catch (error) {
    if (isAbortError(error)) throw error;
    return { kind: 'unreachable' }; // the connection broke while the file was arriving
  }
}

function failureOf(outcome: Exclude<ServiceOutcome, { kind: 'bytes' }>): Error {
  switch (outcome.kind) {
    case 'unreachable':
      return new Error(offlineNoCopyMessage);
    case 'refused':
      return new Error(loadFailedMessage(outcome.status));
    case 'unusable':
      return outcome.error;
  }
}

/** Loaded bytes and whether they came from the local cache rather than the service. */
export interface LoadedPdf {
  bytes: ArrayBuffer;
  fromCache: boolean;
}

/**
 * Keeps a copy of bytes fresh from the service, unless their length differs from the record's size: such
 * bytes are not the file the record describes (a broken transfer, say), and a copy of them would be
 * served before the service on every later open. The copy is made before this returns; the write itself
 * is not waited for, so the caller can show the document meanwhile.
 */
function keepCopy(record: PdfVersion, bytes: ArrayBuffer): void {
  if (bytes.byteLength !== record.size) return;
  void PdfCache.store(record, bytes);
}

/** `loadPdfBytes`, telling where the bytes came from; `readCache` false skips the exact-version read. */
async function loadPdf(paper: PdfVersion | number, readCache = true): Promise<LoadedPdf> {
  const record = typeof paper === 'number' ? null : paper;
  const paperId = typeof paper === 'number' ? paper : paper.id;

  if (record !== null && readCache) {
    // Only this exact version counts before the service is asked: an older copy (another file name,
    // size or upload time) is what the record no longer describes, so it serves only as the fallback.
    const cached = await PdfCache.readExact(record);
    if (cached !== null) return { bytes: cached, fromCache: true };
  }

  const outcome = await fetchFromService(paperId);
  if (outcome.kind === 'bytes') {
    if (record !== null) keepCopy(record, outcome.bytes);
    return { bytes: outcome.bytes, fromCache: false };
  }
  const fallback = await PdfCache.readLatest(paperId);
  if (fallback !== null) return { bytes: fallback, fromCache: true };
  throw failureOf(outcome);
}

/**
 * The bytes of a paper's PDF.
 *
 * Given a paper record: the cached copy of exactly this version, else the service's file, which is
 * then cached under this version (replacing older copies of the paper) when its length is the record's
 * size. The cache write is not waited for.
 * Given a bare id: always the service's file, never stored, because without the record there is no
 * version to store it under.
 *
 * When the service cannot be reached or does not answer with the file, any cached copy of the paper
 * serves instead; without one this fails with "无法连接服务器，且本地没有缓存的 PDF" or "加载失败
 * ({status})". The cache never makes loading fail: its errors count as misses.
 *
 * The buffer returned belongs to the caller, who may transfer it.
 */
export async function loadPdfBytes(paper: PdfVersion | number): Promise<ArrayBuffer> {
  return (await loadPdf(paper)).bytes;
}

/**
 * Loads the paper's PDF as `loadPdfBytes` does and hands the bytes to `parse`. When bytes from the cache
 * fail to parse with a failure `isDamaged` recognises, the paper's cached copies are purged and the file
 * is fetched once more from the service and parsed; that second outcome is final. Other failures, and
 * failures of bytes that came from the service, pass through.
 */
export async function openPaperPdf<T>(
  paper: PdfVersion | number,
  parse: (bytes: ArrayBuffer) => Promise<T>,
  isDamaged: (failure: unknown) => boolean,
): Promise<T> {
  const first = await loadPdf(paper);
  try {
    return await parse(first.bytes);
  } catch (failure) {
    if (!first.fromCache || !isDamaged(failure)) throw failure;
  }
  await purgePaper(typeof paper === 'number' ? paper : paper.id);
  return parse((await loadPdf(paper, false)).bytes);
}

/**
 * `openPaperPdf` for a paper whose record is still on its way: the paper's latest cached copy is read
 * while the record is fetched, and used when the record names that very version; otherwise (no record,
 * another version, no copy) this is `openPaperPdf` with whatever the record request gave.
 */
export async function openPaperPdfWhileRecordLoads<T>(
  paperId: number,
  record: Promise<PdfVersion | null>,
  parse: (bytes: ArrayBuffer) => Promise<T>,
  isDamaged: (failure: unknown) => boolean,
): Promise<T> {
  const [known, latest] = await Promise.all([record, PdfCache.readLatestVersion(paperId)]);
  if (known === null || latest === null || latest.key !== versionKey(known)) {
    return openPaperPdf(known ?? paperId, parse, isDamaged);
  }
  try {
    return await parse(latest.bytes);
  } catch (failure) {
    if (!isDamaged(failure)) throw failure;
  }
  await purgePaper(paperId);
  return parse((await loadPdf(known, false)).bytes);
}

/** The name a paper's file is saved under: its file name, or "paper.pdf" when it has none. */
export const downloadName = (filename: string | null | undefined): string =>
  filename === null || filename === undefined || filename.trim() === '' ? defaultPdfName : filename;

/** The name of an export: the download name, with "-notes.pdf" replacing ".pdf" for the annotated copy. */
export function exportName(filename: string | null | undefined, variant: PdfVariant): string {
  const name = downloadName(filename);
  return variant === 'annotated' ? `${name.replace(/\.pdf$/i, '')}-notes.pdf` : name;
}

/** Loads the paper's PDF (cache first, see `loadPdfBytes`) and offers it as a download. */
export async function downloadPaperPdf(paper: PdfVersion): Promise<void> {
  const bytes = await loadPdfBytes(paper);
  saveBlobAs(new Blob([bytes], { type: 'application/pdf' }), downloadName(paper.filename));
}

/**
 * Asks the service for the paper's PDF in `variant` and offers it as a download. Failures carry the
 * service's message or "请求失败 ({status})".
 */
export async function downloadPaperExport(paper: { id: number; filename: string }, variant: PdfVariant): Promise<void> {
  const blob = await api.exportPaperPdf(paper.id, variant);
  saveBlobAs(blob, exportName(paper.filename, variant));
}

/**
 * After an upload: caches file i as the copy of record i, for every position that has both. The uploads
 * are already on the service, so each failure is passed over on its own and this never fails.
 */
export async function cacheUploadedFiles(
  records: readonly PdfVersion[],
  files: readonly (Blob | null | undefined)[],
): Promise<void> {
  const stores: Promise<boolean>[] = [];
  records.forEach((record, index) => {
    const file = files[index];
    if (file instanceof Blob) stores.push(PdfCache.store(record, file));
  });
  await Promise.all(stores);
}

/**
 * After a deletion: drops every cached copy of the paper. The record is already gone on the service,
 * so a failure here is passed over rather than reported as a failed delete.
 */
export async function purgePaper(paperId: number): Promise<void> {
  try {
    await PdfCache.purge(paperId);
  } catch {
    // see above
  }
}
