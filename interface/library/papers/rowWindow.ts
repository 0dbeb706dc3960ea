// Windowed rendering for a list of fixed-height rows inside a scroll container: only the rows in and
// near the visible area are rendered, between two spacers that keep the scroll height of the whole
// list. The window follows the scroll at most once per frame and changes in steps, so scrolling
// re-renders the list every few rows, not on every pixel.
import { type RefObject, useCallback, useLayoutEffect, useRef, useState } from 'react';

export interface RowWindow {
  /** First row rendered. */
  start: number;
  /** One past the last row rendered. */
  end: number;
}

/** Height of one row in pixels; the stylesheet gives `.pl-row` the same. */
export const rowHeight = 42;
/** Rows rendered beyond each edge of the visible area. */
const overscan = 12;
/** The window's edges move in steps of this many rows. */
const step = 8;
/** The visible height assumed before the container has been laid out. */
const unmeasuredHeight = 900;

/**
 * The rows to render for a container scrolled to `top` showing `height` pixels of `count` rows of
 * `itemHeight` pixels (the paper list's rows unless given).
 */
export function windowAt(top: number, height: number, count: number, itemHeight = rowHeight): RowWindow {
  const visible = height > 0 ? height : unmeasuredHeight;
  const first = Math.floor(Math.max(0, top) / itemHeight) - overscan;
  const last = Math.ceil((Math.max(0, top) + visible) / itemHeight) + overscan;
  const start = Math.max(0, Math.min(Math.floor(first / step) * step, count));
  const end = Math.min(count, Math.max(start, Math.ceil(last / step) * step));
  return { start, end };
}

const frame = (run: () => void): (() => void) => {
  if (typeof requestAnimationFrame === 'function') {
    const id = requestAnimationFrame(run);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(run, 16);
  return () => clearTimeout(id);
};

/**
 * The window of `count` rows of `itemHeight` pixels shown in `containerRef`, and `reveal`, which
 * scrolls row `index` into view and moves the window there at once.
 */
export function useRowWindow(containerRef: RefObject<HTMLElement | null>, count: number, itemHeight = rowHeight) {
  const [range, setRange] = useState<RowWindow>(() => windowAt(0, 0, count, itemHeight));
  const countRef = useRef(count);
  countRef.current = count;
  const heightRef = useRef(itemHeight);
  heightRef.current = itemHeight;

  // Where the window was last placed when the container has no layout to read (a document that is
  // not rendered): the scroll offset stays 0 there, so the window keeps its own place.
  const unlaidTop = useRef(0);
  const topOf = (container: HTMLElement | null) =>
    container !== null && container.clientHeight > 0 ? container.scrollTop : unlaidTop.current;

  const measure = useCallback(() => {
    const container = containerRef.current;
    const next = windowAt(topOf(container), container?.clientHeight ?? 0, countRef.current, heightRef.current);
    setRange((current) => (current.start === next.start && current.end === next.end ? current : next));
  }, [containerRef]);

  useLayoutEffect(measure, [measure, count, itemHeight]);

  useLayoutEffect(() => {
    const container = containerRef.current;
    if (container === null) return undefined;
    let cancel: (() => void) | null = null;
    const onScroll = () => {
      if (cancel !== null) return;
      cancel = frame(() => {
        cancel = null;
        measure();
      });
    };
    container.addEventListener('scroll', onScroll, { passive: true });
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(onScroll) : null;
    observer?.observe(container);
    return () => {
      cancel?.();
      container.removeEventListener('scroll', onScroll);
      observer?.disconnect();
    };
  }, [containerRef, measure]);

  const reveal = useCallback(
    (index: number) => {
      const container = containerRef.current;
      if (container === null) return;
      // The row may lie past the rows listed so far; they grow to it in the same render.
      const count = Math.max(countRef.current, index + 1);
      const item = heightRef.current;
      const height = container.clientHeight;
      const top = index * item;
      if (height > 0) {
        if (top < container.scrollTop) container.scrollTop = top;
        else if (top + item > container.scrollTop + height) container.scrollTop = top + item - height;
      } else {
        const current = windowAt(unlaidTop.current, 0, count, item);
        if (index < current.start || index >= current.end) unlaidTop.current = Math.max(0, top - unmeasuredHeight / 2);
      }
      const next = windowAt(topOf(container), height, count, item);
      setRange((old) => (old.start === next.start && old.end === next.end ? old : next));
    },
    [containerRef],
  );

  /** Scrolls back to the first row. */
  const toTop = useCallback(() => {
    const container = containerRef.current;
    unlaidTop.current = 0;
    if (container !== null && container.scrollTop !== 0) container.scrollTop = 0;
    // The window moves with the scroll at once, not a frame later with a blank list meanwhile.
    measure();
  }, [containerRef, measure]);

  return { range, reveal, toTop };
}
