// The PDF reader of one paper (or of a local file not yet uploaded). Pages are placeholders sized like
// page 1; a page gets its canvas, text layer and marks when it comes near the visible area and gives
// them up when it moves far away, so a long paper holds only a few canvases. Around the pages: zoom,
// the thumbnails rail, the annotations panel, the reading position, the selection toolbar and the
// citation display. In embedded mode (the preview pane) it only shows the pages, fitted to the width.
// Opening is in useReaderDocument, the selection tools in useSelectionTools.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { isAbortError } from '../foundation/api';
import { messageOf, useTransientMessage } from '../library/feedback';
import { displayTitle, type Paper } from '../library/records';
import { useWorkspace } from '../library/workspace/context';
import { Separator } from '../library/workspace/Separator';
import type { Annotation } from './annotations';
import { AnnotationsPanel } from './AnnotationsPanel';
import { downloadPaperPdf } from './files';
import { clampScale } from './geometry';
import type { PageStack } from './pageStack';
import { isNarrow } from './readerHelpers';
import { ReaderHead } from './ReaderHead';
import {
  annotationsWidthRange,
  loadAnnotationsWidth,
  loadPanels,
  loadThumbnailsWidth,
  saveAnnotationsWidth,
  savePanels,
  saveThumbnailsWidth,
  thumbnailsWidthRange,
  type PanelState,
} from './settings';
import { SelectionToolbar } from './SelectionToolbar';
import { ThumbnailsRail } from './ThumbnailsRail';
import { useCitationTarget } from './useCitationTarget';
import { useReaderDocument } from './useReaderDocument';
import { useSelectionTools } from './useSelectionTools';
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

const clampWidth = (range: { min: number; max: number }, width: number) => Math.min(range.max, Math.max(range.min, width));

export function PdfReader({ paper, localFile, embedded = false }: PdfReaderProps) {
  const paperId = typeof paper === 'number' ? paper : paper.id;
  const initialRecord = typeof paper === 'number' ? null : paper;
  const workspace = useWorkspace();
  const { closePaper, papersCollapsed, togglePapers, citationTarget } = workspace;

  const columnRef = useRef<HTMLDivElement>(null);
  const stackRef = useRef<PageStack | null>(null);
  const resetSelection = useRef<() => void>(() => undefined);
  const onReset = useCallback(() => resetSelection.current(), []);
  const doc = useReaderDocument(columnRef, {
    paperId,
    initialRecord,
    localFile,
    embedded,
    listCache: workspace.paperListCache,
    onReset,
    stackRef,
  });
  const { uploaded, load, scale, setScale, record, annotations, setCurrentPage, currentPageRef } = doc;

  const [panels, setPanels] = useState<PanelState>(() => loadPanels(embedded, window.innerWidth));
  const [thumbnailsWidth, setThumbnailsWidth] = useState(loadThumbnailsWidth);
  const [annotationsWidth, setAnnotationsWidth] = useState(loadAnnotationsWidth);
  const dragStart = useRef(0);
  // The width a drag has reached, stored once the drag ends.
  const dragWidth = useRef(0);
  const [downloading, setDownloading] = useState(false);
  const [downloadError, showDownloadError] = useTransientMessage();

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

  const tools = useSelectionTools({
    columnRef,
    stackRef,
    embedded,
    uploaded,
    paperId,
    annotations,
    setAnnotations: doc.setAnnotations,
    workspace,
    openAnnotationsPanel,
  });
  resetSelection.current = tools.closeSelectionUi;

  // --- Zoom -------------------------------------------------------------------------------------------

  const zoomBy = useCallback((step: number) => setScale((value) => clampScale(value + step)), [setScale]);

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
    if (column === null || doc.baseSize === null) return;
    setScale(clampScale(Math.max(240, column.clientWidth - 40) / doc.baseSize.width));
  };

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

  const showPage = useCallback(
    (page: number) => {
      currentPageRef.current = page;
      setCurrentPage(page);
    },
    [currentPageRef, setCurrentPage],
  );

  const jumpTo = useCallback(
    (page: number, annotation?: Annotation) => {
      const stack = stackRef.current;
      if (stack === null || page < 1 || page > stack.count) return;
      stack.render(page);
      scrollToPage(page, annotation?.rects[0]?.y ?? 0);
      showPage(page);
      if (annotation === undefined) return;
      window.setTimeout(() => {
        const marks = columnRef.current?.querySelectorAll<HTMLElement>(`[data-annotation-id="${annotation.id}"]`) ?? [];
        marks.forEach((mark) => mark.classList.add('focused'));
        window.setTimeout(() => marks.forEach((mark) => mark.classList.remove('focused')), 1400);
      }, 260);
    },
    [scrollToPage, showPage],
  );

  useCitationTarget({
    target: citationTarget,
    ready: load.kind === 'ready',
    embedded,
    paperId,
    stackRef,
    scrollToPage,
    showPage,
  });

  // --- Download ---------------------------------------------------------------------------------------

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
      onScroll={doc.onScroll}
      onMouseUp={tools.onMouseUp}
      onClick={tools.onClick}
      data-testid="reader-column"
    >
      {overlay}
    </div>
  );

  if (embedded) return <div className="rd-reader rd-embedded">{column}</div>;

  const progress = Math.round(doc.progress);
  const { toolbar, deleteButton } = tools;
  return (
    <section className="rd-reader" aria-label="PDF 阅读器">
      <ReaderHead
        title={title}
        papersCollapsed={papersCollapsed}
        onTogglePapers={togglePapers}
        panels={panels}
        onToggleThumbnails={toggleThumbnails}
        uploaded={uploaded}
        onToggleAnnotations={() => openAnnotationsPanel(!panels.annotations)}
        scale={scale}
        onZoom={zoomBy}
        onResetZoom={() => setScale(1)}
        ready={load.kind === 'ready'}
        onFitWidth={fitWidth}
        shareable={localFile === undefined ? record : null}
        canDownload={record !== null && localFile === undefined}
        downloading={downloading}
        onDownload={() => void download()}
        onClose={() => closePaper(paperId)}
      />
      {downloadError !== null && (
        <p className="rd-download-error" role="alert">
          {downloadError}
        </p>
      )}
      <div className="rd-progress" role="progressbar" aria-label="阅读进度" aria-valuenow={progress} aria-valuemin={0} aria-valuemax={100} title={`阅读进度 ${progress}%`}>
        <span style={{ width: `${doc.progress}%` }} />
      </div>
      <div className="rd-body">
        {panels.thumbnails && (
          <>
            <ThumbnailsRail
              document={doc.pdf}
              pageCount={doc.pageCount}
              baseSize={doc.baseSize}
              currentPage={doc.currentPage}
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
                dragWidth.current = thumbnailsWidth;
              }}
              onDrag={(delta) => {
                dragWidth.current = clampWidth(thumbnailsWidthRange, dragStart.current + delta);
                setThumbnailsWidth(dragWidth.current);
              }}
              onDragEnd={() => saveThumbnailsWidth(dragWidth.current)}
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
                dragWidth.current = annotationsWidth;
              }}
              onDrag={(delta) => {
                dragWidth.current = clampWidth(annotationsWidthRange, dragStart.current - delta);
                setAnnotationsWidth(dragWidth.current);
              }}
              onDragEnd={() => saveAnnotationsWidth(dragWidth.current)}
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
          toolbarRef={tools.toolbarRef}
          x={toolbar.x}
          y={toolbar.y}
          above={toolbar.above}
          text={toolbar.record.text}
          canMark={uploaded}
          markColour={tools.markColour}
          storing={tools.storing}
          noteOpen={tools.noteOpen}
          noteText={tools.noteText}
          card={tools.card}
          copied={tools.copied}
          onMark={(kind, colour) => void tools.mark(kind, colour)}
          onOpenNote={tools.openNote}
          onNoteText={tools.setNoteText}
          onCancelNote={() => tools.setNoteOpen(false)}
          onSaveNote={() => void tools.saveNote()}
          onTranslate={tools.onTranslateButton}
          onAsk={tools.ask}
          onCopy={() => void tools.copy()}
        />
      )}
      {deleteButton !== null && (
        <button
          type="button"
          className="rd-delete-button"
          style={{ left: deleteButton.x, top: deleteButton.y }}
          onClick={() => void tools.removeAnnotation(deleteButton.annotation)}
        >
          删除标注
        </button>
      )}
    </section>
  );
}
