// The workspace's two arrangements. In the library: sidebar, middle column and the preview column of
// the previewed paper, each pane resizable. While a paper is open: the reading stage with its tabs and
// reader, the file list as a drawer over it, and the study column beside the reader.
import { type KeyboardEvent, lazy, type ReactNode, type RefObject, Suspense, useRef } from 'react';
import { clampPaperDrawerWidth } from '../../foundation/storage';
import { PaperPreview } from '../papers/PaperPreview';
import { useWorkspace } from './context';
import {
  arrowStep,
  clampSidebarPercent,
  defaultPaperDrawerWidth,
  draggedSidebarPercent,
  type PaneWidths,
  previewWidthRange,
  sidebarPercentRange,
  studyWidthRange,
} from './panes';
import { LocalFileNotice, ReaderColumn } from './ReaderColumn';
import { Separator, WidthSeparator } from './Separator';
import { TabStrip } from './TabStrip';
import { selectedPaperId } from './tabs';

const StudyPanel = lazy(() => import('../../ai/StudyPanel').then((module) => ({ default: module.StudyPanel })));

/** The usable width of an element: its width less its horizontal padding. */
function usableWidth(element: HTMLElement | null): number {
  if (element === null) return 0;
  const style = window.getComputedStyle(element);
  const padding = (Number.parseFloat(style.paddingLeft) || 0) + (Number.parseFloat(style.paddingRight) || 0);
  return element.clientWidth - padding;
}

interface RightPaneProps {
  className: string;
  /** The separator's accessible name, and the name its value text starts with. */
  label: string;
  valueLabel: string;
  width: number;
  setWidth: (width: number) => void;
  range: { readonly min: number; readonly max: number };
  children: ReactNode;
}

/** A column on the right of its row, whose separator on its left drags its width. */
function RightPane({ className, label, valueLabel, width, setWidth, range, children }: RightPaneProps) {
  return (
    <>
      <WidthSeparator
        label={label}
        valueLabel={valueLabel}
        width={width}
        setWidth={setWidth}
        min={range.min}
        max={range.max}
        grows="left"
      />
      <aside className={className} style={{ width }}>
        {children}
      </aside>
    </>
  );
}

export interface LibraryLayoutProps {
  panes: PaneWidths;
  /** The workspace's row, whose width the sidebar percentage is taken of. */
  rowRef: RefObject<HTMLElement | null>;
  sidebar: ReactNode;
  middle: ReactNode;
  /** The paper shown in the preview column, if any. */
  previewId: number | null;
}

export function LibraryLayout({ panes, rowRef, sidebar, middle, previewId }: LibraryLayoutProps) {
  const sidebarRef = useRef<HTMLElement>(null);
  const dragStart = useRef(0);
  const dragRow = useRef(0);
  const left = Math.round(panes.sidebarPercent);

  return (
    <>
      <aside ref={sidebarRef} className="ws-sidebar" style={{ flexBasis: `${panes.sidebarPercent}%` }}>
        {sidebar}
      </aside>
      <Separator
        label="调整资料库与内容区的宽度"
        valueText={`左栏 ${left}%，右栏 ${100 - left}%`}
        value={panes.sidebarPercent}
        min={sidebarPercentRange.min}
        max={sidebarPercentRange.max}
        title="拖动调整宽度"
        onDragStart={() => {
          dragStart.current = sidebarRef.current?.getBoundingClientRect().width ?? 0;
          dragRow.current = usableWidth(rowRef.current);
        }}
        onDrag={(delta) => {
          if (dragRow.current > 0) {
            panes.setSidebarPercent(draggedSidebarPercent(dragStart.current, delta, dragRow.current));
          }
        }}
        onKeyDown={(event: KeyboardEvent) => {
          const step = arrowStep(event.key, event.shiftKey, 1.5, 4, 'ArrowRight');
          if (step === null) return;
          event.preventDefault();
          panes.setSidebarPercent(clampSidebarPercent(panes.sidebarPercent + step));
        }}
      />
      <main className="ws-middle">{middle}</main>
      {previewId !== null && (
        <RightPane
          className="ws-preview"
          label="调整预览栏宽度"
          valueLabel="预览栏宽度"
          width={panes.previewWidth}
          setWidth={panes.setPreviewWidth}
          range={previewWidthRange}
        >
          <PaperPreview key={previewId} paperId={previewId} />
        </RightPane>
      )}
    </>
  );
}

export interface ReadingLayoutProps {
  panes: PaneWidths;
  /** The file list, shown in the drawer. */
  middle: ReactNode;
  drawerOpen: boolean;
  /** Tabs of the reading session still being restored. */
  restoring: ReadonlySet<number>;
}

export function ReadingLayout({ panes, middle, drawerOpen, restoring }: ReadingLayoutProps) {
  const { selected, openPapers, openPaper, closePaper, togglePapers, closePapers } = useWorkspace();
  const activeId = selectedPaperId(selected);
  const activeTab = openPapers.find((tab) => tab.id === activeId);
  const drawerMax = clampPaperDrawerWidth(Number.MAX_SAFE_INTEGER, typeof window === 'undefined' ? 1280 : window.innerWidth);

  return (
    <>
      {drawerOpen && (
        <>
          <button type="button" className="ws-drawer-backdrop" aria-label="收起文件列表" title="收起文件列表" onClick={closePapers} />
          <div className="ws-drawer" style={{ width: panes.paperDrawerWidth }}>
            <div className="ws-drawer-content">{middle}</div>
            <WidthSeparator
              className="ws-drawer-separator"
              label="调整文件列表宽度"
              valueLabel="文件列表宽度"
              width={panes.paperDrawerWidth}
              setWidth={panes.setPaperDrawerWidth}
              min={260}
              max={drawerMax}
              grows="right"
              title="拖动调整宽度，双击恢复默认"
              onDoubleClick={() => panes.setPaperDrawerWidth(defaultPaperDrawerWidth)}
            />
          </div>
        </>
      )}
      {/* The sidebar, which carries the page heading, is not shown while reading. */}
      <h1 className="ws-visually-hidden">Vellumora</h1>
      <section className="ws-stage">
        <TabStrip
          tabs={openPapers}
          activeId={activeId}
          restoring={restoring}
          onSelect={(tab) => openPaper(tab)}
          onClose={closePaper}
        />
        <div className="ws-stage-body">
          <ReaderColumn
            paper={activeTab}
            restoring={activeId !== null && restoring.has(activeId)}
            papersOpen={drawerOpen}
            onTogglePapers={togglePapers}
          />
          {activeTab !== undefined && (activeTab.localFile !== undefined || !restoring.has(activeTab.id)) && (
            <RightPane
              className="ws-study"
              label="调整学习栏宽度"
              valueLabel="学习栏宽度"
              width={panes.studyWidth}
              setWidth={panes.setStudyWidth}
              range={studyWidthRange}
            >
              {activeTab.localFile !== undefined ? (
                <LocalFileNotice />
              ) : (
                <Suspense fallback={null}>
                  <StudyPanel key={activeTab.id} paperId={activeTab.id} />
                </Suspense>
              )}
            </RightPane>
          )}
        </div>
      </section>
    </>
  );
}
