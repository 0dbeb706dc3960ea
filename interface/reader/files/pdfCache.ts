// The local copy of paper PDFs in the web view's indexed database. One record per paper, keyed by a
// version key built from the paper record, so that a changed record (a rename, a new upload) misses
// the old copy on an exact read while a read by paper id still finds it when the service is away.
//
// Every operation opens the database, runs exactly one transaction and closes the database when that
// transaction ends or fails. Nothing is held open between operations, so a second web view or a later
// version of this module never waits on a connection kept here.

/** The part of a paper record that identifies one version of its file. */
export interface PdfVersion {
  id: number;
  size: number;
  created_at: string;
  filename: string;
}

/** One stored file. */
export interface PdfCacheRecord {
  key: string;
  paperId: number;
  filename: string;
  size: number;
  createdAt: string;
  blob: Blob;
  /** Milliseconds since the epoch. */
  savedAt: number;
}

export const pdfCacheName = 'vellumora-pdf-cache';
export const pdfCacheVersion = 1;
export const pdfStoreName = 'pdfs';
export const paperIdIndex = 'paperId';

export const indexedDbUnavailableMessage = 'IndexedDB unavailable';
export const openFailedMessage = 'Open PDF cache failed';

/** The version key of a paper's file: `<id>:<size>:<created_at>:<filename>`. */
export const versionKey = (paper: PdfVersion): string =>
  `${paper.id}:${paper.size}:${paper.created_at}:${paper.filename}`;

function factory(): IDBFactory | null {
  try {
    return globalThis.indexedDB ?? null;
  } catch {
    return null; // some engines throw on access when storage is disabled
  }
}

/** Opens the cache database, creating the store and its index when missing. */
export function openPdfCache(): Promise<IDBDatabase> {
  const idb = factory();
  if (idb === null) return Promise.reject(new Error(indexedDbUnavailableMessage));
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = idb.open(pdfCacheName, pdfCacheVersion);
    } catch (error) {
      reject(error instanceof Error ? error : new Error(openFailedMessage));
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      const transaction = request.transaction;
      const store = db.objectStoreNames.contains(pdfStoreName)
        ? transaction?.objectStore(pdfStoreName)
        : db.createObjectStore(pdfStoreName, { keyPath: 'key' });
      if (store !== undefined && !store.indexNames.contains(paperIdIndex)) {
        store.createIndex(paperIdIndex, paperIdIndex, { unique: false });
      }
    };
    request.onsuccess = () => {
      const db = request.result;
      // Another page asking for a newer version must not be kept waiting by this short-lived handle.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    request.onerror = () => reject(request.error ?? new Error(openFailedMessage));
  });
}

type Work<T> = (store: IDBObjectStore, done: (value: T) => void) => void;

/**
 * Opens the database and runs `work` in one transaction on the store. Settles when the transaction
 * completes (with the value `work` handed to `done`), or fails with the transaction's error; the
 * database is closed in every case.
 */
async function inTransaction<T>(mode: IDBTransactionMode, fallback: T, work: Work<T>): Promise<T> {
  const db = await openPdfCache();
  return new Promise<T>((resolve, reject) => {
    let result = fallback;
    let transaction: IDBTransaction;
    try {
      transaction = db.transaction(pdfStoreName, mode);
    } catch (error) {
      db.close();
      reject(error instanceof Error ? error : new Error(String(error)));
      return;
    }
    transaction.oncomplete = () => {
      db.close();
      resolve(result);
    };
    const fail = () => {
      db.close();
      reject(transaction.error ?? new Error('PDF cache transaction aborted'));
    };
    transaction.onerror = fail;
    transaction.onabort = fail;
    try {
      work(transaction.objectStore(pdfStoreName), (value) => {
        result = value;
      });
    } catch (error) {
      // A request that could not even be placed (a key the engine refuses, a value it cannot clone)
      // ends the transaction at once; nothing of it may be committed.
      try {
        transaction.abort();
      } catch {
        // already finished
      }
      db.close();
      reject(error instanceof Error ? error : new Error(String(error)));
    }
  });
}

const isRecord = (value: unknown): value is PdfCacheRecord =>
  typeof value === 'object' && value !== null && (value as { blob?: unknown }).blob instanceof Blob;

/** The bytes of a stored record, or null when the record is unusable or its blob cannot be read. */
async function bytesOf(value: unknown): Promise<ArrayBuffer | null> {
  if (!isRecord(value)) return null;
  try {
    return await value.blob.arrayBuffer();
  } catch {
    return null;
  }
}

/** The local PDF cache. Reads give null on any failure; only opening and purging report errors. */
export const PdfCache = {
  open: openPdfCache,

  /** The bytes stored under this record's version key, or null. */
  async readExact(paper: PdfVersion): Promise<ArrayBuffer | null> {
    try {
      const value = await inTransaction<unknown>('readonly', null, (store, done) => {
        const request = store.get(versionKey(paper));
        request.onsuccess = () => done(request.result);
      });
      return await bytesOf(value);
    } catch {
      return null;
    }
  },

  /** The bytes of the first record met walking the paper's index entries backwards, or null. */
  async readLatest(paperId: number): Promise<ArrayBuffer | null> {
    try {
      const value = await inTransaction<unknown>('readonly', null, (store, done) => {
        const request = store.index(paperIdIndex).openCursor(paperId, 'prev');
        request.onsuccess = () => done(request.result?.value ?? null);
      });
      return await bytesOf(value);
    } catch {
      return null;
    }
  },

  /** The version key and bytes of the paper's latest copy (as `readLatest` finds it), or null. */
  async readLatestVersion(paperId: number): Promise<{ key: string; bytes: ArrayBuffer } | null> {
    try {
      const value = await inTransaction<unknown>('readonly', null, (store, done) => {
        const request = store.index(paperIdIndex).openCursor(paperId, 'prev');
        request.onsuccess = () => done(request.result?.value ?? null);
      });
      const key = typeof value === 'object' && value !== null ? (value as { key?: unknown }).key : undefined;
      const bytes = await bytesOf(value);
      return typeof key === 'string' && bytes !== null ? { key, bytes } : null;
    } catch {
      return null;
    }
  },

  /**
   * Stores `bytes` as the paper's only copy: the new record is put and every other record of the paper
   * deleted in the same transaction. Never fails; gives whether the copy was stored.
   *
   * The bytes are copied into the record's blob before anything waits, so a caller may hand the buffer
   * on (to a worker that detaches it, say) as soon as this call returns.
   */
  store(paper: PdfVersion, bytes: ArrayBuffer | Blob): Promise<boolean> {
    let record: PdfCacheRecord;
    try {
      const key = versionKey(paper);
      record = {
        key,
        paperId: paper.id,
        filename: paper.filename,
        size: paper.size,
        createdAt: paper.created_at,
        blob: new Blob([bytes], { type: 'application/pdf' }),
        savedAt: Date.now(),
      };
    } catch {
      return Promise.resolve(false);
    }
    return inTransaction('readwrite', false, (store, done) => {
      const others = store.index(paperIdIndex).getAllKeys(paper.id);
      others.onsuccess = () => {
        for (const key of others.result) if (key !== record.key) store.delete(key);
      };
      store.put(record).onsuccess = () => done(true);
    }).catch(() => false);
  },

  /** Removes every record of the paper. Fails when the cache cannot be opened or written. */
  async purge(paperId: number): Promise<void> {
    await inTransaction('readwrite', undefined, (store) => {
      const keys = store.index(paperIdIndex).getAllKeys(paperId);
      keys.onsuccess = () => {
        for (const key of keys.result) store.delete(key);
      };
    });
  },
};
