// Opening a paper in the reader: the record, the marks and the bytes are asked for side by side, the
// engine is loaded meanwhile, the page stack is built at the remembered scale and place, and the place
// and the reading progress follow the scroll at most once per frame.
import { type RefObject, useCallback, useEffect, useRef, useState } from 'react';
import { isAbortError } from '../foundation/api';
import { library } from '../library/library';
import type { Paper } from '../library/records';
import type { PaperListCache } from '../library/workspace/context';
import { listPaperAnnotations, type Annotation } from './annotations';
import { drawPageMarks } from './drawMarks';
import type { PDFDocumentProxy } from './engine/types';
import { openPaperPdf, openPaperPdfWhileRecordLoads } from './files';
import { clampScale, nearestPageIn } from './geometry';
import { isDamagedPdf, loadFailureMessage } from './loadFailure';
import { PageStack } from './pageStack';
import { fitColumnScale, nextFrame } from './readerHelpers';
import { loadPosition, savePosition } from './settings';

export type LoadState = { kind: 'loading' } | { kind: 'failed'; message: string } | { kind: 'ready' };

export interface ReaderDocumentOptions {
  paperId: number;
  initialRecord: Paper | null;
  localFile: File | undefined;
  embedded: boolean;
  /** The lists the workspace keeps: a paper opened from one is known before its record arrives. */
  listCache: PaperListCache | undefined;
  /** Clears the selection tools whenever the document or its scale changes; stable. */
  onReset: () => void;
  /** Holds the page stack of the open document. */
  stackRef: RefObject<PageStack | null>;
}

/** The paper's record in any cached list, or null. */
function listedRecord(cache: PaperListCache | undefined, paperId: number): Paper | null {
  if (cache === undefined) return null;
  for (const rows of cache.values()) {
    const found = rows.find((row) => row.id === paperId);
    if (found !== undefined) return found;
  }
  return null;
}

export function useReaderDocument(columnRef: RefObject<HTMLDivElement | null>, options: ReaderDocumentOptions) {
  const { paperId, initialRecord, localFile, embedded, onReset, stackRef } = options;
  const uploaded = paperId > 0 && localFile === undefined;
  const listCacheRef = useRef(options.listCache);
  listCacheRef.current = options.listCache;

  const [load, setLoad] = useState<LoadState>({ kind: 'loading' });
  const [pdf, setPdf] = useState<PDFDocumentProxy | null>(null);
  const [pageCount, setPageCount] = useState(0);
  const [baseSize, setBaseSize] = useState<{ width: number; height: number } | null>(null);
  const [scale, setScale] = useState(1);
  const scaleRef = useRef(1);
  scaleRef.current = scale;
  const [currentPage, setCurrentPage] = useState(1);
  const currentPageRef = useRef(1);
  // The place in the column, kept up to date while scrolling: on unmount the column is already out of
  // the document and its scroll offset reads 0.
  const scrollTopRef = useRef(0);
  const [progress, setProgress] = useState(0);
  const [record, setRecord] = useState<Paper | null>(initialRecord);
  const [annotations, setAnnotations] = useState<Annotation[]>([]);
  const annotationsRef = useRef<Annotation[]>([]);
  annotationsRef.current = annotations;

  const updateReading = useCallback(() => {
    const column = columnRef.current;
    const stack = stackRef.current;
    if (column === null) return;
    scrollTopRef.current = column.scrollTop;
    const scrollable = column.scrollHeight - column.clientHeight;
    setProgress(scrollable > 0 ? Math.min(100, Math.max(0, (column.scrollTop / scrollable) * 100)) : 100);
    if (stack === null || stack.count === 0) return;
    const columnTop = column.getBoundingClientRect().top;
    const line = columnTop + Math.min(column.clientHeight * 0.38, 280);
    const page = nearestPageIn(stack.count, (index) => stack.elements()[index]!.getBoundingClientRect(), line) + 1;
    currentPageRef.current = page;
    setCurrentPage(page);
  }, [columnRef, stackRef]);

  // Scroll events come faster than frames; the place is read once per frame.
  const frameAsked = useRef(false);
  const onScroll = useCallback(() => {
    const column = columnRef.current;
    if (column !== null) scrollTopRef.current = column.scrollTop;
    if (frameAsked.current) return;
    frameAsked.current = true;
    nextFrame(() => {
      frameAsked.current = false;
      updateReading();
    });
  }, [columnRef, updateReading]);

  useEffect(() => {
    const column = columnRef.current;
    if (column === null) return undefined;
    let alive = true;
    const listed = initialRecord ?? listedRecord(listCacheRef.current, paperId);
    const recordRef: { current: Paper | null } = { current: initialRecord };
    const position = loadPosition(paperId, embedded);
    const controller = new AbortController();
    setLoad({ kind: 'loading' });
    setPdf(null);
    setPageCount(0);
    setBaseSize(null);
    setCurrentPage(1);
    currentPageRef.current = Math.max(1, position.page);
    scrollTopRef.current = position.scrollTop;
    setProgress(0);
    setAnnotations([]);
    onReset();
    setRecord(initialRecord);

    const stack = new PageStack(column, {
      drawMarks: (element, page) => drawPageMarks(element, annotationsRef.current, page),
    });
    stackRef.current = stack;

    if (uploaded && !embedded) {
      listPaperAnnotations(paperId, controller.signal).then(
        (list) => alive && setAnnotations(list),
        () => alive && setAnnotations([]),
      );
    }
    // The record names the cached copy's version. A paper opened from a list is known already and its
    // bytes are asked for at once; otherwise the latest cached copy is read while the record comes and
    // serves when the record names it (without a record, offline say, the bare id still finds the
    // latest cached copy as a fallback).
    const recordLoaded: Promise<Paper | null> = uploaded
      ? library.getPaper(paperId, controller.signal).then(
          (found) => {
            if (alive) {
              recordRef.current = found;
              setRecord(found);
            }
            return found;
          },
          () => null, // a missing record only hides share and download
        )
      : Promise.resolve(null);

    // Loaded alongside the bytes; a failure is reported by the parse that awaits it, and must not also
    // surface as an unhandled rejection when the bytes never arrive.
    const engineLoaded = import('./engine');
    engineLoaded.catch(() => undefined);
    const parse = async (bytes: ArrayBuffer) => {
      const engine = await engineLoaded;
      if (!alive) throw new DOMException('The reader closed.', 'AbortError');
      return stack.open(engine, bytes);
    };
    const open = async () => {
      const known = listed ?? recordRef.current;
      const document =
        localFile !== undefined
          ? await parse(await localFile.arrayBuffer())
          : !uploaded
            ? await openPaperPdf(paperId, parse, isDamagedPdf)
            : known !== null
              ? await openPaperPdf(known, parse, isDamagedPdf)
              : await openPaperPdfWhileRecordLoads(paperId, recordLoaded, parse, isDamagedPdf);
      if (!alive) return;
      const base = stack.baseSize;
      let startScale = clampScale(position.scale);
      if (embedded) startScale = fitColumnScale(column, base.width) ?? 1;
      scaleRef.current = startScale;
      setScale(startScale);
      stack.build(startScale);
      setPdf(document);
      setPageCount(document.numPages);
      setBaseSize(base);
      const remembered = Math.min(position.page, document.numPages);
      if (remembered > 1) stack.render(remembered);
      nextFrame(() => {
        if (!alive) return;
        column.scrollTop = position.scrollTop;
        updateReading();
      });
      setLoad({ kind: 'ready' });
    };
    open().catch((failure: unknown) => {
      if (!alive || isAbortError(failure)) return;
      setLoad({ kind: 'failed', message: loadFailureMessage(failure) });
    });

    const keepPosition = () => {
      if (!embedded && uploaded && stack.count > 0) {
        savePosition(paperId, { page: currentPageRef.current, scrollTop: scrollTopRef.current, scale: scaleRef.current });
      }
    };
    // A reload or a closed window leaves the paper too, without unmounting anything.
    window.addEventListener('pagehide', keepPosition);

    return () => {
      window.removeEventListener('pagehide', keepPosition);
      keepPosition();
      alive = false;
      controller.abort();
      stack.destroy();
      if (stackRef.current === stack) stackRef.current = null;
    };
    // The record passed in only seeds the title; a new object for the same paper must not reopen it.
  }, [paperId, localFile, embedded, onReset, updateReading, uploaded, columnRef, stackRef]);

  // A change of scale once the document is shown rebuilds every page at the new size.
  useEffect(() => {
    const stack = stackRef.current;
    if (stack === null || stack.count === 0 || stack.scale === scale) return;
    stack.build(scale);
    onReset();
    currentPageRef.current = 1;
    setCurrentPage(1);
    setProgress(0);
    nextFrame(updateReading);
  }, [scale, onReset, updateReading]);

  // Every change of the list redraws the rendered pages.
  useEffect(() => {
    stackRef.current?.redrawMarks();
  }, [annotations]);

  // Embedded mode follows the column's width, at most once per frame.
  useEffect(() => {
    const column = columnRef.current;
    if (!embedded || column === null || baseSize === null || typeof ResizeObserver === 'undefined') return undefined;
    let pending = false;
    const observer = new ResizeObserver(() => {
      if (pending) return;
      pending = true;
      nextFrame(() => {
        pending = false;
        const next = fitColumnScale(column, baseSize.width);
        if (next !== null && Math.abs(next - scaleRef.current) >= 0.005) setScale(next);
      });
    });
    observer.observe(column);
    return () => observer.disconnect();
  }, [embedded, baseSize, columnRef]);

  return {
    uploaded,
    load,
    pdf,
    pageCount,
    baseSize,
    scale,
    setScale,
    currentPage,
    setCurrentPage,
    currentPageRef,
    progress,
    record,
    annotations,
    setAnnotations,
    onScroll,
  };
}
