// The PDF reader of one paper (or of a local file not yet uploaded). Pages are placeholders sized like
// page 1; a page gets its canvas, text layer and marks when it comes near the visible area and gives
// them up when it moves far away, so a long paper holds only a few canvases. Around the pages: zoom,
// the thumbnails rail, the annotations panel, the reading position, the selection toolbar and the
// citation display. In embedded mode (the preview pane) it only shows the pages, fitted to the width.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { api, isAbortError } from '../foundation/api';
import { Icon } from '../foundation/widgets';
import { messageOf, useTransientMessage } from '../library/feedback';
import { library } from '../library/library';
import { displayTitle, type Paper } from '../library/records';
import { useWorkspace } from '../library/workspace/context';
import { Separator } from '../library/workspace/Separator';
import {
  createAnnotations,
  hitAnnotation,
  listPaperAnnotations,
  type Annotation,
  type AnnotationKind,
  type MarkRequest,
  type SelectionPage,
} from './annotations';
import { AnnotationsPanel } from './AnnotationsPanel';
import { findQuoteRanges } from './citation';
import { drawPageMarks } from './drawMarks';
import type { PDFDocumentProxy } from './engine/types';
import { downloadPaperPdf, openPaperPdf } from './files';
import { ShareButton } from './share/ShareButton';
import { clampScale, mergeLineBoxes, nearestPage, placeToolbar, toPageFractions, type PageRect } from './geometry';
import { isDamagedPdf, loadFailureMessage } from './loadFailure';
import { PageStack } from './pageStack';
import { chatSelectionOf, readSelection, snapSelectionEnd, type PageBox, type SelectionRecord } from './selection';
import {
  annotationsWidthRange,
  loadAnnotationsWidth,
  loadMarkColour,
  loadPanels,
  loadPosition,
  loadThumbnailsWidth,
  narrowWindowWidth,
  saveAnnotationsWidth,
  saveMarkColour,
  savePanels,
  savePosition,
  saveThumbnailsWidth,
  thumbnailsWidthRange,
  type PanelState,
} from './settings';
import { chooseSnippetMode } from './snippetMode';
import { SelectionToolbar, type TranslationCard } from './SelectionToolbar';
import { ThumbnailsRail } from './ThumbnailsRail';
import './reader.css';

export interface PdfReaderProps {
  /** The paper (its record, or its id); a dropped file not yet uploaded has a negative id. */
  paper: Paper | number;
  /** The bytes of a dropped file that is not uploaded yet. */
  localFile?: File;
  /** The preview pane's reader: pages only, fitted to the width, nothing remembered. */
  embedded?: boolean;
}

export const loadingText = '正在加载 PDF…';
export const downloadFailedText = '下载失败';
const copiedDuration = 1400;
const citationDuration = 10_000;

type LoadState = { kind: 'loading' } | { kind: 'failed'; message: string } | { kind: 'ready' };

interface Toolbar {
  record: SelectionRecord;
  x: number;
  y: number;
  above: boolean;
}


const isNarrow = () => window.innerWidth < narrowWindowWidth;
const nextFrame = (run: () => void) =>
  typeof window.requestAnimationFrame === 'function' ? window.requestAnimationFrame(run) : window.setTimeout(run, 16);

function randomId(): string {
  return typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now()}-${Math.random().toString(16).slice(2)}`;
}

async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // Falls back to a hidden text field below.
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  document.body.append(field);
  field.select();
  try {
    document.execCommand('copy');
  } finally {
    field.remove();
  }
}

function translationOf(value: unknown): { mode: string; text: string } | null {
  if (typeof value !== 'object' || value === null) return null;
  const { mode, text } = value as { mode?: unknown; text?: unknown };
  return typeof mode === 'string' && typeof text === 'string' ? { mode, text } : null;
}

export function PdfReader({ paper, localFile, embedded = false }: PdfReaderProps) {
  const paperId = typeof paper === 'number' ? paper : paper.id;
  const initialRecord = typeof paper === 'number' ? null : paper;
  const workspace = useWorkspace();
  const {
    closePaper,
    papersCollapsed,
    togglePapers,
    studyTab,
    setStudyTab,
    translationAssistEnabled,
    setSnippet,
    setChatSelection,
    citationTarget,
    refreshUsage,
  } = workspace;
  const uploaded = paperId > 0 && localFile === undefined;

  const columnRef = useRef<HTMLDivElement>(null);
  const stackRef = useRef<PageStack | null>(null);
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

  const [panels, setPanels] = useState<PanelState>(() => loadPanels(embedded, window.innerWidth));
  const [thumbnailsWidth, setThumbnailsWidth] = useState(loadThumbnailsWidth);
  const [annotationsWidth, setAnnotationsWidth] = useState(loadAnnotationsWidth);
  const dragStart = useRef(0);
  const [markColour, setMarkColour] = useState(loadMarkColour);

  const [toolbar, setToolbar] = useState<Toolbar | null>(null);
  const toolbarRef = useRef<HTMLDivElement>(null);
  const [noteOpen, setNoteOpen] = useState(false);
  const [noteText, setNoteText] = useState('');
  const [card, setCard] = useState<TranslationCard | null>(null);
  const translationSeq = useRef(0);
  const [copied, setCopied] = useState(false);
  const [storing, setStoring] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const [downloadError, showDownloadError] = useTransientMessage();
  const storingRef = useRef(false);
  const [deleteButton, setDeleteButton] = useState<{ annotation: Annotation; x: number; y: number } | null>(null);

  // --- Panels -----------------------------------------------------------------------------------------

  const changePanels = useCallback(
    (next: (state: PanelState) => PanelState) => {
      setPanels((state) => {
        const changed = next(state);
        if (!embedded) savePanels(changed);
        return changed;
      });
    },
    [embedded],
  );
  const toggleThumbnails = () =>
    changePanels((state) => ({
      thumbnails: !state.thumbnails,
      annotations: !state.thumbnails && isNarrow() ? false : state.annotations,
    }));
  const openAnnotationsPanel = (open: boolean) =>
    changePanels((state) => ({
      annotations: open,
      thumbnails: open && isNarrow() ? false : state.thumbnails,
    }));

  // --- Opening ----------------------------------------------------------------------------------------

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
    const boxes = stack.elements().map((element) => {
      const box = element.getBoundingClientRect();
      return { top: box.top, bottom: box.bottom };
    });
    const page = nearestPage(boxes, line) + 1;
    currentPageRef.current = page;
    setCurrentPage(page);
  }, []);

  const closeSelectionUi = useCallback(() => {
    translationSeq.current += 1;
    setToolbar(null);
    setNoteOpen(false);
    setNoteText('');
    setCard(null);
    setCopied(false);
    setDeleteButton(null);
  }, []);

  useEffect(() => {
    const column = columnRef.current;
    if (column === null) return undefined;
    let alive = true;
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
    closeSelectionUi();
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
    // The record names the cached copy's version, so the bytes are asked for once it is known; without
    // it (offline, say) the bare id still finds the latest cached copy as a fallback.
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
      const document =
        localFile !== undefined
          ? await parse(await localFile.arrayBuffer())
          : await openPaperPdf(recordRef.current ?? (await recordLoaded) ?? paperId, parse, isDamagedPdf);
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
  }, [paperId, localFile, embedded, closeSelectionUi, updateReading, uploaded]);

  // A change of scale once the document is shown rebuilds every page at the new size.
  useEffect(() => {
    const stack = stackRef.current;
    if (stack === null || stack.count === 0 || stack.scale === scale) return;
    stack.build(scale);
    closeSelectionUi();
    currentPageRef.current = 1;
    setCurrentPage(1);
    setProgress(0);
    nextFrame(updateReading);
  }, [scale, closeSelectionUi, updateReading]);

  // Every change of the list redraws the rendered pages.
  useEffect(() => {
    stackRef.current?.redrawMarks();
  }, [annotations]);

  // --- Zoom -------------------------------------------------------------------------------------------

  const zoomBy = useCallback((step: number) => setScale((value) => clampScale(value + step)), []);

  useEffect(() => {
    const column = columnRef.current;
    if (column === null || embedded) return undefined;
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      zoomBy(event.deltaY < 0 ? 0.1 : -0.1);
    };
    column.addEventListener('wheel', onWheel, { passive: false });
    return () => column.removeEventListener('wheel', onWheel);
  }, [embedded, zoomBy]);

  const fitWidth = () => {
    const column = columnRef.current;
    if (column === null || baseSize === null) return;
    setScale(clampScale(Math.max(240, column.clientWidth - 40) / baseSize.width));
  };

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
  }, [embedded, baseSize]);

  // --- Jumps and citations ----------------------------------------------------------------------------

  const scrollToPage = useCallback((page: number, fraction = 0, offset = 24) => {
    const column = columnRef.current;
    const element = stackRef.current?.element(page);
    if (column === null || element === undefined) return;
    const top =
      element.getBoundingClientRect().top - column.getBoundingClientRect().top + column.scrollTop +
      fraction * element.clientHeight - offset;
    if (typeof column.scrollTo === 'function') column.scrollTo({ top, behavior: 'smooth' });
    else column.scrollTop = top;
  }, []);

  const jumpTo = useCallback(
    (page: number, annotation?: Annotation) => {
      const stack = stackRef.current;
      if (stack === null || page < 1 || page > stack.count) return;
      stack.render(page);
      scrollToPage(page, annotation?.rects[0]?.y ?? 0);
      currentPageRef.current = page;
      setCurrentPage(page);
      if (annotation === undefined) return;
      window.setTimeout(() => {
        const marks = columnRef.current?.querySelectorAll<HTMLElement>(`[data-annotation-id="${annotation.id}"]`) ?? [];
        marks.forEach((mark) => mark.classList.add('focused'));
        window.setTimeout(() => marks.forEach((mark) => mark.classList.remove('focused')), 1400);
      }, 260);
    },
    [scrollToPage],
  );

  const shownTarget = useRef<string | null>(null);
  useEffect(() => {
    const stack = stackRef.current;
    const target = citationTarget;
    if (embedded || target === null || target.id === shownTarget.current) return undefined;
    if (load.kind !== 'ready' || stack === null || target.paperId !== paperId) return undefined;
    if (!Number.isSafeInteger(target.page) || target.page < 1 || target.page > stack.count) return undefined;
    shownTarget.current = target.id;
    let alive = true;
    const element = stack.element(target.page);
    const overlay: HTMLElement[] = [];
    stack.render(target.page);
    scrollToPage(target.page);
    currentPageRef.current = target.page;
    setCurrentPage(target.page);
    element?.classList.add('rd-page-focused');

    const showQuote = async () => {
      const quote = target.quote?.trim() ?? '';
      if (element === undefined || quote === '') return;
      const layer = await stack.textLayerReady(target.page, 1800);
      if (!alive || layer === null) return;
      const ranges = findQuoteRanges(layer, quote);
      const box = element.getBoundingClientRect();
      const rects: PageRect[] = [];
      for (const range of ranges) {
        for (const rect of Array.from(range.getClientRects())) {
          const fraction = toPageFractions(rect, box);
          if (fraction !== null) rects.push(fraction);
        }
      }
      const boxes = mergeLineBoxes(rects, box.height / Math.max(1, box.width));
      for (const quoteBox of boxes) {
        const mark = document.createElement('div');
        mark.className = 'rd-citation-box';
        mark.style.left = `${quoteBox.x * 100}%`;
        mark.style.top = `${quoteBox.y * 100}%`;
        mark.style.width = `${quoteBox.w * 100}%`;
        mark.style.height = `${quoteBox.h * 100}%`;
        element.append(mark);
        overlay.push(mark);
      }
      const first = boxes[0];
      if (first !== undefined) scrollToPage(target.page, first.y, 80);
    };
    void showQuote();
    const clear = () => {
      element?.classList.remove('rd-page-focused');
      overlay.forEach((mark) => mark.remove());
    };
    const timer = window.setTimeout(clear, citationDuration);
    return () => {
      alive = false;
      window.clearTimeout(timer);
      clear();
    };
  }, [citationTarget, load.kind, embedded, paperId, scrollToPage]);

  // --- Selection --------------------------------------------------------------------------------------

  const pageBoxes = useCallback(
    (): PageBox[] => (stackRef.current?.elements() ?? []).map((element, index) => ({ page: index + 1, element })),
    [],
  );

  const selectionPages = (selection: SelectionRecord): SelectionPage[] =>
    [...selection.byPage.entries()].map(([page, rects]) => {
      const element = stackRef.current?.element(page);
      const aspect = element !== undefined && element.clientWidth > 0 ? element.clientHeight / element.clientWidth : 1.3;
      return { page, rects, aspect };
    });

  const translate = useCallback(
    (selection: SelectionRecord) => {
      const text = selection.translationText;
      if (studyTab === 'translate') {
        setSnippet({ id: Date.now(), text });
        return true;
      }
      const seq = ++translationSeq.current;
      const mode = chooseSnippetMode(text);
      setCard({ text, state: 'pending' });
      setNoteOpen(false);
      api.translateSnippet(text, mode).then(
        (answer) => {
          const result = translationOf(answer);
          if (seq !== translationSeq.current || result === null || result.mode !== mode) return;
          setCard({ text, state: 'done', result: result.text });
          if (mode === 'ai') refreshUsage();
        },
        (failure: unknown) => {
          if (seq !== translationSeq.current || isAbortError(failure)) return;
          const message = failure instanceof Error && failure.message.trim() !== '' ? failure.message : '翻译失败，请稍后重试';
          setCard({ text, state: 'failed', message });
        },
      );
      return false;
    },
    [studyTab, setSnippet, refreshUsage],
  );

  // A change of the study tab drops any running toolbar translation.
  useEffect(() => {
    translationSeq.current += 1;
    setCard(null);
  }, [studyTab]);

  const onMouseUp = (event: ReactMouseEvent<HTMLDivElement>) => {
    const column = columnRef.current;
    if (embedded || column === null || event.button !== 0) return;
    const plainClick = !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey && event.detail === 1;
    const current = window.getSelection();
    if (
      plainClick &&
      current !== null &&
      current.rangeCount === 1 &&
      !current.isCollapsed &&
      current.anchorNode !== null &&
      current.focusNode !== null &&
      column.contains(current.anchorNode) &&
      column.contains(current.focusNode) &&
      event.target instanceof Element
    ) {
      snapSelectionEnd(current, event.target, event.clientX, event.clientY);
    }
    const selection = readSelection(column, pageBoxes());
    if (selection === null) return;
    closeSelectionUi();
    const place = placeToolbar(selection.bounds, window.innerWidth, window.innerHeight);
    setToolbar({ record: selection, ...place });
    if (translationAssistEnabled) translate(selection);
  };

  const onClick = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (embedded) return;
    const selected = window.getSelection();
    if (selected !== null && !selected.isCollapsed) return;
    const hit = pageBoxes().find(({ element }) => {
      const box = element.getBoundingClientRect();
      return event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
    });
    if (hit === undefined) {
      setDeleteButton(null);
      return;
    }
    const box = hit.element.getBoundingClientRect();
    const x = (event.clientX - box.left) / box.width;
    const y = (event.clientY - box.top) / box.height;
    const annotation = hitAnnotation(annotations, hit.page, x, y);
    setDeleteButton(annotation === null ? null : { annotation, x: event.clientX, y: event.clientY + 6 });
  };

  // A press outside the toolbar and the delete button closes them and clears the selection.
  useEffect(() => {
    if (toolbar === null && deleteButton === null) return undefined;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target !== null && toolbarRef.current?.contains(target)) return;
      if (target instanceof Element && target.closest('.rd-delete-button') !== null) return;
      closeSelectionUi();
      window.getSelection()?.removeAllRanges();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [toolbar, deleteButton, closeSelectionUi]);

  const finishSelection = () => {
    closeSelectionUi();
    window.getSelection()?.removeAllRanges();
  };

  // One store at a time: a second click while marks are on their way would store them twice.
  const storeMarks = async (request: MarkRequest): Promise<Annotation[]> => {
    if (toolbar === null || !uploaded || storingRef.current) return [];
    storingRef.current = true;
    setStoring(true);
    try {
      const created = await createAnnotations(paperId, selectionPages(toolbar.record), request);
      if (created.length > 0) setAnnotations((list) => [...list, ...created]);
      return created;
    } finally {
      storingRef.current = false;
      setStoring(false);
    }
  };

  const mark = async (kind: AnnotationKind, colour: string) => {
    if (toolbar === null || !uploaded || storingRef.current) return;
    if (colour !== markColour) {
      setMarkColour(colour);
      saveMarkColour(colour);
    }
    await storeMarks({ kind, color: colour, text: toolbar.record.text });
    finishSelection();
  };

  const saveNote = async () => {
    const comment = noteText.trim();
    if (toolbar === null || comment === '' || !uploaded || storingRef.current) return;
    const created = await storeMarks({ kind: 'note', color: markColour, text: toolbar.record.text, comment });
    if (created.length > 0) openAnnotationsPanel(true);
    finishSelection();
  };

  const ask = () => {
    if (toolbar === null) return;
    setChatSelection(chatSelectionOf(toolbar.record, paperId, randomId()));
    setStudyTab('chat');
    finishSelection();
  };

  const onTranslateButton = () => {
    if (toolbar === null) return;
    if (translate(toolbar.record)) finishSelection();
  };

  const copy = async () => {
    if (toolbar === null) return;
    await copyText(toolbar.record.text);
    setCopied(true);
    window.setTimeout(() => setCopied(false), copiedDuration);
  };

  const removeAnnotation = async (annotation: Annotation) => {
    setDeleteButton(null);
    try {
      await api.deleteAnnotation(annotation.id);
      setAnnotations((list) => list.filter((item) => item.id !== annotation.id));
    } catch {
      // The mark stays where it was.
    }
  };

  const download = async () => {
    if (record === null || downloading) return;
    setDownloading(true);
    showDownloadError(null);
    try {
      await downloadPaperPdf(record);
    } catch (failure) {
      if (!isAbortError(failure)) showDownloadError(messageOf(failure, downloadFailedText));
    } finally {
      setDownloading(false);
    }
  };

  // Keeps an open translation card's toolbar inside the window.
  useLayoutEffect(() => {
    const element = toolbarRef.current;
    if (element === null || card === null) return undefined;
    const fit = () => {
      const box = element.getBoundingClientRect();
      let dx = 0;
      let dy = 0;
      if (box.left < 8) dx = 8 - box.left;
      else if (box.right > window.innerWidth - 8) dx = window.innerWidth - 8 - box.right;
      if (box.top < 8) dy = 8 - box.top;
      else if (box.bottom > window.innerHeight - 8) dy = window.innerHeight - 8 - box.bottom;
      element.style.translate = dx !== 0 || dy !== 0 ? `${dx}px ${dy}px` : '';
    };
    fit();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(fit);
    observer?.observe(element);
    window.addEventListener('resize', fit);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', fit);
    };
  }, [card]);

  const title = useMemo(() => {
    if (record !== null) return displayTitle(record);
    if (localFile !== undefined) return localFile.name;
    return 'PDF';
  }, [record, localFile]);

  const overlay =
    load.kind === 'loading' ? (
      <div className="rd-overlay" role="status">
        {loadingText}
      </div>
    ) : load.kind === 'failed' ? (
      <div className="rd-overlay rd-overlay-failed" role="alert">
        {load.message}
      </div>
    ) : null;

  const column = (
    <div
      className={embedded ? 'rd-column rd-embedded-column' : 'rd-column'}
      ref={columnRef}
      onScroll={updateReading}
      onMouseUp={onMouseUp}
      onClick={onClick}
      data-testid="reader-column"
    >
      {overlay}
    </div>
  );

  if (embedded) return <div className="rd-reader rd-embedded">{column}</div>;

  const ready = load.kind === 'ready';
  return (
    <section className="rd-reader" aria-label="PDF 阅读器">
      <header className="rd-head">
        <button
          type="button"
          className="rd-icon-button"
          title={papersCollapsed ? '显示文件列表' : '隐藏文件列表'}
          aria-label={papersCollapsed ? '显示文件列表' : '隐藏文件列表'}
          onClick={togglePapers}
        >
          <Icon name="menu" size={16} />
        </button>
        <h2 className="rd-title" title={title} data-no-localize="">
          {title}
        </h2>
        <button
          type="button"
          className={panels.thumbnails ? 'rd-tool active' : 'rd-tool'}
          aria-pressed={panels.thumbnails}
          title={panels.thumbnails ? '隐藏页面缩略图' : '显示页面缩略图'}
          onClick={toggleThumbnails}
        >
          页面
        </button>
        {uploaded && (
          <button
            type="button"
            className={panels.annotations ? 'rd-tool active' : 'rd-tool'}
            aria-pressed={panels.annotations}
            title={panels.annotations ? '隐藏笔记与标注' : '显示笔记与标注'}
            onClick={() => openAnnotationsPanel(!panels.annotations)}
          >
            标注
          </button>
        )}
        <div className="rd-zoom" role="group" aria-label="PDF 缩放控件">
          <button type="button" className="rd-tool" title="缩小" aria-label="缩小" disabled={scale <= 0.5} onClick={() => zoomBy(-0.1)}>
            −
          </button>
          <button type="button" className="rd-tool rd-zoom-value" title="重置为 100%" onClick={() => setScale(1)}>
            {`${Math.round(scale * 100)}%`}
          </button>
          <button type="button" className="rd-tool" title="放大" aria-label="放大" disabled={scale >= 3} onClick={() => zoomBy(0.1)}>
            +
          </button>
          <button type="button" className="rd-tool" title="适应可用宽度" disabled={!ready} onClick={fitWidth}>
            适宽
          </button>
        </div>
        {record !== null && localFile === undefined && <ShareButton paper={record} />}
        {record !== null && localFile === undefined && (
          <button type="button" className="rd-tool" title="下载" disabled={downloading} onClick={() => void download()}>
            <Icon name="download" size={14} />
            <span>下载</span>
          </button>
        )}
        <button
          type="button"
          className="rd-icon-button"
          title="关闭当前文献标签"
          aria-label="关闭当前文献标签"
          onClick={() => closePaper(paperId)}
        >
          <Icon name="x" size={16} />
        </button>
      </header>
      {downloadError !== null && (
        <p className="rd-download-error" role="alert">
          {downloadError}
        </p>
      )}
      <div className="rd-progress" role="progressbar" aria-label="阅读进度" aria-valuenow={Math.round(progress)} aria-valuemin={0} aria-valuemax={100} title={`阅读进度 ${Math.round(progress)}%`}>
        <span style={{ width: `${progress}%` }} />
      </div>
      <div className="rd-body">
        {panels.thumbnails && (
          <>
            <ThumbnailsRail
              document={pdf}
              pageCount={pageCount}
              baseSize={baseSize}
              currentPage={currentPage}
              width={thumbnailsWidth}
              onJump={(page) => jumpTo(page)}
              onClose={toggleThumbnails}
            />
            <Separator
              label="调整页面缩略图宽度"
              valueText={`${Math.round(thumbnailsWidth)}`}
              value={thumbnailsWidth}
              min={thumbnailsWidthRange.min}
              max={thumbnailsWidthRange.max}
              title="拖动调整宽度"
              onDragStart={() => {
                dragStart.current = thumbnailsWidth;
              }}
              onDrag={(delta) => {
                const width = Math.min(thumbnailsWidthRange.max, Math.max(thumbnailsWidthRange.min, dragStart.current + delta));
                setThumbnailsWidth(width);
                saveThumbnailsWidth(width);
              }}
              onDoubleClick={() => {
                setThumbnailsWidth(thumbnailsWidthRange.fallback);
                saveThumbnailsWidth(thumbnailsWidthRange.fallback);
              }}
            />
          </>
        )}
        {column}
        {panels.annotations && uploaded && (
          <>
            <Separator
              label="调整笔记与标注宽度"
              valueText={`${Math.round(annotationsWidth)}`}
              value={annotationsWidth}
              min={annotationsWidthRange.min}
              max={annotationsWidthRange.max}
              title="拖动调整宽度"
              onDragStart={() => {
                dragStart.current = annotationsWidth;
              }}
              onDrag={(delta) => {
                const width = Math.min(annotationsWidthRange.max, Math.max(annotationsWidthRange.min, dragStart.current - delta));
                setAnnotationsWidth(width);
                saveAnnotationsWidth(width);
              }}
              onDoubleClick={() => {
                setAnnotationsWidth(annotationsWidthRange.fallback);
                saveAnnotationsWidth(annotationsWidthRange.fallback);
              }}
            />
            <AnnotationsPanel
              annotations={annotations}
              width={annotationsWidth}
              onClose={() => openAnnotationsPanel(false)}
              onJump={(annotation) => jumpTo(annotation.page, annotation)}
            />
          </>
        )}
      </div>
      {toolbar !== null && (
        <SelectionToolbar
          toolbarRef={toolbarRef}
          x={toolbar.x}
          y={toolbar.y}
          above={toolbar.above}
          text={toolbar.record.text}
          canMark={uploaded}
          markColour={markColour}
          storing={storing}
          noteOpen={noteOpen}
          noteText={noteText}
          card={card}
          copied={copied}
          onMark={(kind, colour) => void mark(kind, colour)}
          onOpenNote={() => {
            translationSeq.current += 1;
            setCard(null);
            setNoteOpen(true);
          }}
          onNoteText={setNoteText}
          onCancelNote={() => setNoteOpen(false)}
          onSaveNote={() => void saveNote()}
          onTranslate={onTranslateButton}
          onAsk={ask}
          onCopy={() => void copy()}
        />
      )}
      {deleteButton !== null && (
        <button
          type="button"
          className="rd-delete-button"
          style={{ left: deleteButton.x, top: deleteButton.y }}
          onClick={() => void removeAnnotation(deleteButton.annotation)}
        >
          删除标注
        </button>
      )}
    </section>
  );
}

/** The embedded scale: the column's inner width (less 2 pixels) over page 1's width, within 0.5..3. */
function fitColumnScale(column: HTMLElement, baseWidth: number): number | null {
  if (baseWidth <= 0) return null;
  const style = window.getComputedStyle(column);
  const padding = (Number.parseFloat(style.paddingLeft) || 0) + (Number.parseFloat(style.paddingRight) || 0);
  const inner = Math.max(1, column.clientWidth - padding - 2);
  return Math.min(3, Math.max(0.5, inner / baseWidth));
}
