// The rows the paper table renders out of its filtered papers: the first `shown` of them, growing by a
// step as the "load more" row comes near the visible area, and of those only the ones in and near the
// visible part. The focused row is remembered by its paper: when the rows change under it, or the
// keyboard moves past the rendered window, the focus goes to that paper's row wherever it now is.
import { type RefObject, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { Paper } from '../records';
import type { RowHandlers } from './PaperRow';
import { useRowWindow } from './rowWindow';

/** Rows rendered at first and added by each "load more". */
export const renderStep = 200;
/** How far below the visible area the "load more" row starts loading the next rows. */
const loadMoreMargin = '600px 0px';

const rowOf = (container: HTMLElement | null, paperId: number) =>
  container?.querySelector<HTMLElement>(`tr[data-paper-id="${paperId}"]`) ?? null;

export function useTableRows(bodyRef: RefObject<HTMLElement | null>, filtered: readonly Paper[]) {
  const [shown, setShown] = useState(renderStep);
  const listed = Math.min(shown, filtered.length);
  const { range, reveal, toTop } = useRowWindow(bodyRef, listed);
  const visibleRows = useMemo(() => filtered.slice(range.start, range.end), [filtered, range]);

  // ---- Incremental rendering --------------------------------------------------------------------
  /** A new query starts over: the first 200 rows, scrolled to the top. */
  const showFromTop = () => {
    setShown(renderStep);
    toTop();
  };
  const showMore = () => setShown((count) => count + renderStep);
  const moreRowRef = useRef<HTMLTableRowElement | null>(null);
  const hasMore = filtered.length > shown;
  useEffect(() => {
    const row = moreRowRef.current;
    if (!hasMore || row === null || typeof IntersectionObserver !== 'function') return;
    // A fresh observer after every step reports at once when the row is still near the visible area.
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setShown((count) => count + renderStep);
      },
      { root: bodyRef.current, rootMargin: loadMoreMargin },
    );
    observer.observe(row);
    return () => observer.disconnect();
  }, [hasMore, shown, filtered, bodyRef]);

  // ---- Focus by paper ------------------------------------------------------------------------------
  const focusedId = useRef<number | null>(null);
  const pendingFocus = useRef<number | null>(null);
  const filteredRef = useRef(filtered);
  filteredRef.current = filtered;
  const shownRef = useRef(shown);
  shownRef.current = shown;

  /** Brings the paper at `index` of the filtered rows into the rendered window and focuses its row. */
  const focusAt = useCallback(
    (index: number) => {
      const paper = filteredRef.current[index];
      if (paper === undefined) return;
      if (index >= shownRef.current) setShown(Math.ceil((index + 1) / renderStep) * renderStep);
      reveal(index);
      const row = rowOf(bodyRef.current, paper.id);
      // A row already rendered takes the focus now; any other once the window has moved to it.
      if (row !== null) row.focus({ preventScroll: true });
      else pendingFocus.current = paper.id;
    },
    [reveal, bodyRef],
  );

  useEffect(() => {
    const onFocusIn = (event: FocusEvent) => {
      const row = event.target instanceof Element ? event.target.closest<HTMLElement>('tr[data-paper-id]') : null;
      focusedId.current = row !== null && bodyRef.current?.contains(row) ? Number(row.dataset.paperId) : null;
    };
    document.addEventListener('focusin', onFocusIn);
    return () => document.removeEventListener('focusin', onFocusIn);
  }, [bodyRef]);

  // Rows that changed under a focused row keep the focus on its paper.
  useLayoutEffect(() => {
    const id = focusedId.current;
    if (id === null || pendingFocus.current !== null) return;
    const active = document.activeElement;
    if (active instanceof HTMLElement && active.dataset.paperId === String(id)) return;
    if (active !== null && active !== document.body) return;
    const index = filtered.findIndex((paper) => paper.id === id);
    if (index >= 0) focusAt(index);
  }, [filtered, focusAt]);

  useLayoutEffect(() => {
    const id = pendingFocus.current;
    if (id === null) return;
    const row = rowOf(bodyRef.current, id);
    if (row === null) return;
    pendingFocus.current = null;
    row.focus({ preventScroll: true });
  });

  /** Moves the focus from `paper`'s row to the next, previous, first or last row. */
  const navigate = useCallback<RowHandlers['navigate']>(
    (paper, key) => {
      const list = filteredRef.current;
      const index = list.indexOf(paper);
      if (index < 0) return;
      const target =
        key === 'ArrowDown' ? index + 1 : key === 'ArrowUp' ? index - 1 : key === 'Home' ? 0 : list.length - 1;
      if (target >= 0 && target < list.length && target !== index) focusAt(target);
    },
    [focusAt],
  );

  return { shown, listed, range, visibleRows, hasMore, moreRowRef, showMore, showFromTop, navigate };
}
