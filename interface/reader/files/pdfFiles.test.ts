// Loading paper PDFs through the local cache against a scripted service and a fresh in-memory indexed
// database per test.
import { IDBDatabase, IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, json, type FakeService } from '../../foundation/api/testing/fakeService';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import { storeAccessToken } from '../../foundation/session/tokenStore';
import { PdfCache, paperIdIndex, pdfCacheName, pdfStoreName, versionKey, type PdfVersion } from './pdfCache';
import {
  cacheUploadedFiles,
  downloadPaperExport,
  downloadPaperPdf,
  exportName,
  loadPdfBytes,
  openPaperPdf,
  openPaperPdfWhileRecordLoads,
  purgePaper,
} from './pdfFiles';

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
const fetchMock = vi.mocked(serviceFetch);

const paper = (overrides: Partial<PdfVersion> = {}): PdfVersion => ({
  id: 7,
  size: 3,
  created_at: '2026-03-01T08:00:00Z',
  filename: 'attention.pdf',
  ...overrides,
});

const pdf = (...bytes: number[]) => new Uint8Array(bytes).buffer;
const bytesOf = (buffer: ArrayBuffer) => [...new Uint8Array(buffer)];

/** A service that hands out tickets and serves `bytes` for paper 7, or answers the file with `status`. */
function onlineService(bytes = pdf(1, 2, 3), status = 200): FakeService {
  return fakeService(fetchMock, {
    'POST /api/papers/7/file-ticket': () => json({ ticket: 'tk/1+2', expires_in: 60 }),
    'GET /api/papers/7/file': () =>
      status === 200
        ? new Response(bytes.slice(0), { headers: { 'content-type': 'application/pdf' } })
        : json({ detail: 'ticket expired' }, status),
  });
}

const offline = () => fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));

/** Every stored record, read straight from the database. */
async function allRecords(): Promise<{ key: string; paperId: number }[]> {
  const db = await PdfCache.open();
  try {
    return await new Promise((resolve, reject) => {
      const request = db.transaction(pdfStoreName).objectStore(pdfStoreName).getAll();
      request.onsuccess = () => resolve(request.result as { key: string; paperId: number }[]);
      request.onerror = () => reject(request.error);
    });
  } finally {
    db.close();
  }
}

beforeEach(async () => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  // The test page's own Blob is lost when the in-memory database clones a record; the engine's Blob (the
  // one its Response makes) survives, as blobs do in a real web view.
  vi.stubGlobal('Blob', (await new Response('').blob()).constructor);
  localStorage.clear();
});

describe('PdfCache', () => {
  it('creates the store and its non-unique paper index on first open', async () => {
    const db = await PdfCache.open();
    const store = db.transaction(pdfStoreName).objectStore(pdfStoreName);
    expect([db.name, db.version, store.keyPath]).toEqual([pdfCacheName, 1, 'key']);
    expect(store.index(paperIdIndex).unique).toBe(false);
    db.close();
  });

  it('stores a new version in one transaction that replaces every other copy of the paper', async () => {
    await PdfCache.store(paper({ filename: 'a.pdf' }), pdf(1));
    await PdfCache.store(paper({ id: 8 }), pdf(8));
    const transactions = vi.spyOn(IDBDatabase.prototype, 'transaction');
    expect(await PdfCache.store(paper({ filename: 'b.pdf' }), pdf(2))).toBe(true);
    expect(transactions).toHaveBeenCalledTimes(1);
    transactions.mockRestore();

    const keys = (await allRecords()).map((record) => record.key).sort();
    expect(keys).toEqual([versionKey(paper({ filename: 'b.pdf' })), versionKey(paper({ id: 8 }))].sort());
    expect(versionKey(paper())).toBe('7:3:2026-03-01T08:00:00Z:attention.pdf');
    expect(bytesOf((await PdfCache.readExact(paper({ filename: 'b.pdf' })))!)).toEqual([2]);
    expect(await PdfCache.readExact(paper({ filename: 'a.pdf' }))).toBeNull();
    expect(bytesOf((await PdfCache.readLatest(7))!)).toEqual([2]);
  });

  it('copies the bytes before the caller can detach them', async () => {
    const bytes = pdf(4, 5, 6);
    const stored = PdfCache.store(paper(), bytes);
    structuredClone(bytes, { transfer: [bytes] }); // what handing the buffer to a worker does
    await stored;
    expect(bytesOf((await PdfCache.readExact(paper()))!)).toEqual([4, 5, 6]);
  });

  it('purges every record of the paper and leaves other papers alone', async () => {
    // Two copies of one paper can only come from an older client; purge must still remove both.
    const db = await PdfCache.open();
    await new Promise<void>((resolve) => {
      const transaction = db.transaction(pdfStoreName, 'readwrite');
      const store = transaction.objectStore(pdfStoreName);
      for (const [key, paperId] of [['7:a', 7], ['7:b', 7], ['8:a', 8]] as const) {
        store.put({ key, paperId, blob: new Blob([]) });
      }
      transaction.oncomplete = () => resolve();
    });
    db.close();

    await purgePaper(7);
    expect((await allRecords()).map((record) => record.key)).toEqual(['8:a']);
  });
});

describe('loadPdfBytes', () => {
  it('fetches with a fresh ticket and no token, caches the copy, then serves it without the service', async () => {
    storeAccessToken('secret-token');
    const service = onlineService();
    expect(bytesOf(await loadPdfBytes(paper()))).toEqual([1, 2, 3]);

    const [ticket] = service.to('POST /api/papers/7/file-ticket');
    const [file] = service.to('GET /api/papers/7/file');
    expect(ticket?.headers.get('authorization')).toBe('Bearer secret-token');
    expect(file?.headers.get('authorization')).toBeNull();
    expect(Object.fromEntries(file!.query)).toEqual({ disposition: 'inline', ticket: 'tk/1+2' });
    expect(fetchMock.mock.calls[1]?.[1]).toMatchObject({ cache: 'no-store' });

    fetchMock.mockClear();
    expect(bytesOf(await loadPdfBytes(paper()))).toEqual([1, 2, 3]);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('after a rename fetches again and replaces the copy; with the service down shows the older copy', async () => {
    await PdfCache.store(paper(), pdf(1, 1, 1));
    const renamed = paper({ filename: 'renamed.pdf' });

    offline();
    expect(bytesOf(await loadPdfBytes(renamed))).toEqual([1, 1, 1]);

    onlineService(pdf(2, 2, 2));
    expect(bytesOf(await loadPdfBytes(renamed))).toEqual([2, 2, 2]);
    expect((await allRecords()).map((record) => record.key)).toEqual([versionKey(renamed)]);
  });

  // [case, how the service fails, message without a cached copy]
  const failures: [string, () => void, string][] = [
    ['offline', offline, '无法连接服务器，且本地没有缓存的 PDF'],
    ['an expired ticket (403)', () => onlineService(pdf(9), 403), '加载失败 (403)'],
    [
      'a refused ticket request (404)',
      () =>
        fakeService(fetchMock, { 'POST /api/papers/7/file-ticket': () => json({ detail: '文献不存在' }, 404) }),
      '加载失败 (404)',
    ],
    [
      'a ticket answer without a ticket',
      () => fakeService(fetchMock, { 'POST /api/papers/7/file-ticket': () => json({}) }),
      '服务器返回了无法识别的结果',
    ],
  ];

  it.each(failures)('%s: shows any cached copy of the paper, else fails', async (_name, fail, message) => {
    fail();
    await expect(loadPdfBytes(paper())).rejects.toThrow(new Error(message));
    await expect(loadPdfBytes(7)).rejects.toThrow(new Error(message));

    await PdfCache.store(paper({ size: 1, filename: 'old.pdf' }), pdf(5));
    expect(bytesOf(await loadPdfBytes(paper()))).toEqual([5]);
    expect(bytesOf(await loadPdfBytes(7))).toEqual([5]);
  });

  it('with a bare id always asks the service first and never stores', async () => {
    await PdfCache.store(paper(), pdf(1, 1, 1));
    const service = onlineService(pdf(2, 2, 2));
    expect(bytesOf(await loadPdfBytes(7))).toEqual([2, 2, 2]);
    expect(service.to('GET /api/papers/7/file')).toHaveLength(1);
    expect(bytesOf((await PdfCache.readExact(paper()))!)).toEqual([1, 1, 1]);

    await purgePaper(7);
    await loadPdfBytes(7);
    expect(await allRecords()).toEqual([]);
  });

  it('shows the file at once, without waiting for the cache to take its copy', async () => {
    onlineService();
    vi.spyOn(PdfCache, 'store').mockReturnValue(new Promise(() => undefined));
    expect(bytesOf(await loadPdfBytes(paper()))).toEqual([1, 2, 3]);
  });

  it('keeps no copy of a file whose length is not the size of its record', async () => {
    onlineService(pdf(1, 2));
    expect(bytesOf(await loadPdfBytes(paper()))).toEqual([1, 2]);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(await allRecords()).toEqual([]);
  });

  // [case, what the web view offers as its indexed database]
  const brokenCaches: [string, () => unknown][] = [
    ['no indexed database at all', () => undefined],
    [
      'a database that refuses to open',
      () => ({
        open: () => {
          throw new DOMException('denied', 'SecurityError');
        },
      }),
    ],
  ];

  it.each(brokenCaches)('%s never makes loading or its upkeep fail', async (_name, cache) => {
    vi.stubGlobal('indexedDB', cache());
    onlineService();
    expect(bytesOf(await loadPdfBytes(paper()))).toEqual([1, 2, 3]);
    await expect(cacheUploadedFiles([paper()], [new Blob([])])).resolves.toBeUndefined();
    await expect(purgePaper(7)).resolves.toBeUndefined();
  });

  it('reports the missing database when asked to open it', async () => {
    vi.stubGlobal('indexedDB', undefined);
    await expect(PdfCache.open()).rejects.toThrow(new Error('IndexedDB unavailable'));
  });
});

describe('cacheUploadedFiles', () => {
  it('caches each record with the file at its position, passing over gaps and single failures', async () => {
    const records = [paper({ id: 1 }), paper({ id: 2 }), paper({ id: Number.NaN }), paper({ id: 4 })];
    const file = (byte: number) => new Blob([new Uint8Array([byte])]);
    const files = [file(1), undefined, file(3), file(4)];
    await cacheUploadedFiles(records, files);
    expect((await allRecords()).map((record) => record.paperId)).toEqual([1, 4]);
    expect(bytesOf((await PdfCache.readExact(paper({ id: 4 })))!)).toEqual([4]);
  });
});

describe('downloads', () => {
  let saved: string[];
  beforeEach(() => {
    saved = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      saved.push(this.download);
    });
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:x');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
  });

  // [file name, variant, saved name]
  const names: [string, 'original' | 'annotated', string][] = [
    ['Study.PDF', 'annotated', 'Study-notes.pdf'],
    ['Study.PDF', 'original', 'Study.PDF'],
    ['', 'annotated', 'paper-notes.pdf'],
    ['', 'original', 'paper.pdf'],
    ['a.pdf.pdf', 'annotated', 'a.pdf-notes.pdf'],
    ['draft', 'annotated', 'draft-notes.pdf'],
  ];

  it.each(names)('exports %j as %s under %j', (filename, variant, expected) => {
    expect(exportName(filename, variant)).toBe(expected);
  });

  it('saves the export the service makes, or carries its message', async () => {
    const service = fakeService(fetchMock, {
      'GET /api/papers/7/export.pdf': () => new Response('pdf', { headers: { 'content-type': 'application/pdf' } }),
      'GET /api/papers/8/export.pdf': () => json({ detail: '导出失败：文件缺失' }, 500),
    });
    await downloadPaperExport(paper({ filename: 'Study.PDF' }), 'annotated');
    expect(saved).toEqual(['Study-notes.pdf']);
    expect(service.to('GET /api/papers/7/export.pdf')[0]?.query.get('variant')).toBe('annotated');
    await expect(downloadPaperExport(paper({ id: 8 }), 'original')).rejects.toThrow(
      new Error('导出失败：文件缺失'),
    );
  });

  it('saves the loaded PDF under the file name, or paper.pdf', async () => {
    onlineService();
    await downloadPaperPdf(paper());
    await downloadPaperPdf(paper({ filename: ' ' }));
    expect(saved).toEqual(['attention.pdf', 'paper.pdf']);
  });
});

describe('openPaperPdf', () => {
  const damaged = () => Object.assign(new Error('Invalid PDF structure.'), { name: 'InvalidPDFException' });
  const locked = () => Object.assign(new Error('No password given'), { name: 'PasswordException' });
  const isDamaged = (failure: unknown) => (failure as Error).name === 'InvalidPDFException';
  /** A parser that fails on the bytes [9, 9, 9] with `failure` and otherwise reads them as a list. */
  const parser = (failure: () => Error) =>
    vi.fn((bytes: ArrayBuffer) => (bytesOf(bytes).join() === '9,9,9' ? Promise.reject(failure()) : Promise.resolve(bytesOf(bytes))));

  it('purges a cached copy that does not parse and opens the file fetched once from the service', async () => {
    await PdfCache.store(paper(), pdf(9, 9, 9));
    const service = onlineService(pdf(1, 2, 3));
    const parse = parser(damaged);
    expect(await openPaperPdf(paper(), parse, isDamaged)).toEqual([1, 2, 3]);
    expect(parse).toHaveBeenCalledTimes(2);
    expect(service.to('GET /api/papers/7/file')).toHaveLength(1);
    await vi.waitFor(async () => expect(bytesOf((await PdfCache.readExact(paper()))!)).toEqual([1, 2, 3]));
  });

  // [case, what is cached, what the service serves, the parser's failure, service file fetches]
  const finalFailures: [string, number[] | null, number[], () => Error, number][] = [
    ['a damaged file from the service is not fetched again', null, [9, 9, 9], damaged, 1],
    ['a damaged copy whose fresh file is damaged too fails after one fetch', [9, 9, 9], [9, 9, 9], damaged, 1],
    ['a locked cached copy is not refetched', [9, 9, 9], [1, 2, 3], locked, 0],
  ];

  it.each(finalFailures)('%s', async (_case, cached, served, failure, fetches) => {
    if (cached !== null) await PdfCache.store(paper(), pdf(...cached));
    const service = onlineService(pdf(...served));
    await expect(openPaperPdf(paper(), parser(failure), isDamaged)).rejects.toThrow(failure().message);
    expect(service.to('GET /api/papers/7/file')).toHaveLength(fetches);
  });

  it('with the service away after the purge, says that no copy is left', async () => {
    await PdfCache.store(paper(), pdf(9, 9, 9));
    offline();
    await expect(openPaperPdf(paper(), parser(damaged), isDamaged)).rejects.toThrow(new Error('无法连接服务器，且本地没有缓存的 PDF'));
    expect(await allRecords()).toEqual([]);
  });
});

describe('openPaperPdfWhileRecordLoads', () => {
  const parseBytes = async (bytes: ArrayBuffer) => bytesOf(bytes);
  it.each([
    { name: 'the record names the cached copy: no service call', cached: paper(), record: paper(), want: [9, 9, 9], asks: 0 },
    { name: 'the cached copy is of another version: the service', cached: paper({ filename: 'old.pdf' }), record: paper(), want: [1, 2, 3], asks: 1 },
    { name: 'nothing cached: the service', cached: null, record: paper(), want: [1, 2, 3], asks: 1 },
    { name: 'no record: the service by id', cached: paper(), record: null, want: [1, 2, 3], asks: 1 },
  ])('$name', async ({ cached, record, want, asks }) => {
    if (cached !== null) await PdfCache.store(cached, pdf(9, 9, 9));
    const service = onlineService();
    expect(await openPaperPdfWhileRecordLoads(7, Promise.resolve(record), parseBytes, () => false)).toEqual(want);
    expect(service.to('POST /api/papers/7/file-ticket')).toHaveLength(asks);
  });

  it('purges a matching copy that does not parse and opens the service file', async () => {
    await PdfCache.store(paper(), pdf(9, 9, 9));
    onlineService();
    const parse = async (bytes: ArrayBuffer) => {
      if (bytesOf(bytes)[0] === 9) throw new Error('damaged');
      return bytesOf(bytes);
    };
    expect(await openPaperPdfWhileRecordLoads(7, Promise.resolve(paper()), parse, () => true)).toEqual([1, 2, 3]);
  });
});
