// The widths of the workspace's resizable panes: the rules that keep them usable and the hook that
// reads them from and writes them to local storage.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  clamp,
  clampPaperDrawerWidth,
  readLocal,
  readPaperDrawerWidth,
  readPreviewWidth,
  readSidebarPercent,
  readStudyWidth,
  storageKeys,
  writeLocal,
} from '../../foundation/storage';

export const sidebarPercentRange = { min: 14, max: 42 } as const;
export const previewWidthRange = { min: 320, max: 980 } as const;
export const studyWidthRange = { min: 320, max: 760 } as const;
export const defaultPaperDrawerWidth = 300;
/** The sidebar percentage is stored this long after its last change. */
export const sidebarWriteDelayMs = 140;

/**
 * The sidebar percentage while dragging, in a row `usableWidth` pixels wide: at least 220 pixels (and 14 %),
 * at most 42 % and never so wide that less than 520 pixels are left beside it.
 */
export function clampDraggedSidebar(percent: number, usableWidth: number): number {
  if (!(usableWidth > 0)) return clamp(percent, sidebarPercentRange.min, sidebarPercentRange.max);
  const min = Math.max(sidebarPercentRange.min, (220 / usableWidth) * 100);
  const max = Math.max(min, Math.min(sidebarPercentRange.max, ((usableWidth - 520) / usableWidth) * 100));
  return clamp(percent, min, max);
}

/** The sidebar percentage after a drag of `delta` pixels that started at `startWidth` pixels. */
export function draggedSidebarPercent(startWidth: number, delta: number, usableWidth: number): number {
  if (!(usableWidth > 0)) return sidebarPercentRange.min;
  return clampDraggedSidebar(((startWidth + delta) / usableWidth) * 100, usableWidth);
}

/** Change of a pane size for an arrow key, or null for any other key. `forward` is the key that grows it. */
export function arrowStep(key: string, shift: boolean, step: number, shiftStep: number, forward: 'ArrowLeft' | 'ArrowRight'): number | null {
  if (key !== 'ArrowLeft' && key !== 'ArrowRight') return null;
  const size = shift ? shiftStep : step;
  return key === forward ? size : -size;
}

export const clampPreviewWidth = (width: number) => clamp(width, previewWidthRange.min, previewWidthRange.max);
export const clampStudyWidth = (width: number) => clamp(width, studyWidthRange.min, studyWidthRange.max);
export const clampSidebarPercent = (percent: number) => clamp(percent, sidebarPercentRange.min, sidebarPercentRange.max);

const windowWidth = () => (typeof window === 'undefined' ? 1280 : window.innerWidth);

export interface PaneWidths {
  sidebarPercent: number;
  previewWidth: number;
  studyWidth: number;
  paperDrawerWidth: number;
  setSidebarPercent: (percent: number) => void;
  setPreviewWidth: (width: number) => void;
  setStudyWidth: (width: number) => void;
  setPaperDrawerWidth: (width: number) => void;
}

/** The four pane widths, read once from storage; every change is clamped and stored. */
export function usePaneWidths(): PaneWidths {
  const [sidebarPercent, setSidebar] = useState(() =>
    readSidebarPercent(readLocal(storageKeys.sidebarPercent), readLocal(storageKeys.legacySidebarWidth), windowWidth()),
  );
  const [previewWidth, setPreview] = useState(() => readPreviewWidth(readLocal(storageKeys.previewWidth)));
  const [studyWidth, setStudy] = useState(() => readStudyWidth(readLocal(storageKeys.studyWidth)));
  const [paperDrawerWidth, setDrawer] = useState(() =>
    readPaperDrawerWidth(readLocal(storageKeys.paperDrawerWidth), windowWidth()),
  );

  // The sidebar changes on every frame of a drag; it is stored once the drag has come to rest.
  const sidebarTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pendingSidebar = useRef<number | null>(null);
  const flushSidebar = useCallback(() => {
    if (sidebarTimer.current !== null) clearTimeout(sidebarTimer.current);
    sidebarTimer.current = null;
    if (pendingSidebar.current !== null) writeLocal(storageKeys.sidebarPercent, String(pendingSidebar.current));
    pendingSidebar.current = null;
  }, []);
  useEffect(() => flushSidebar, [flushSidebar]);

  const setSidebarPercent = useCallback(
    (percent: number) => {
      const next = clampSidebarPercent(percent);
      setSidebar(next);
      pendingSidebar.current = next;
      if (sidebarTimer.current !== null) clearTimeout(sidebarTimer.current);
      sidebarTimer.current = setTimeout(flushSidebar, sidebarWriteDelayMs);
    },
    [flushSidebar],
  );
  const setPreviewWidth = useCallback((width: number) => {
    const next = clampPreviewWidth(width);
    setPreview(next);
    writeLocal(storageKeys.previewWidth, String(next));
  }, []);
  const setStudyWidth = useCallback((width: number) => {
    const next = clampStudyWidth(width);
    setStudy(next);
    writeLocal(storageKeys.studyWidth, String(next));
  }, []);
  const setPaperDrawerWidth = useCallback((width: number) => {
    const next = clampPaperDrawerWidth(width, windowWidth());
    setDrawer(next);
    writeLocal(storageKeys.paperDrawerWidth, String(next));
  }, []);

  // A narrower window may leave the drawer too wide for it.
  useEffect(() => {
    const onResize = () => setDrawer((width) => clampPaperDrawerWidth(width, windowWidth()));
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  return {
    sidebarPercent,
    previewWidth,
    studyWidth,
    paperDrawerWidth,
    setSidebarPercent,
    setPreviewWidth,
    setStudyWidth,
    setPaperDrawerWidth,
  };
}
