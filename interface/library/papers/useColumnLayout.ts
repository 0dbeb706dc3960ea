// The paper table's column layout: the chosen columns laid out over the width of the scroll container,
// and the widths the user drags, stored when a drag ends.
import {
  type CSSProperties,
  type PointerEvent as ReactPointerEvent,
  type RefObject,
  useEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import {
  columnWidth,
  layoutTable,
  loadColumnWidths,
  type PaperColumnKey,
  paperColumnKeys,
  resizeWidth,
  saveColumnWidths,
  type TableLayout,
} from './columns';

/**
 * The table's width and its column widths as custom properties (--pl-w1 for the first column, ...),
 * which the header and body cells take by position, so both line up without measuring anything.
 */
function columnWidthStyle(layout: TableLayout): CSSProperties {
  const widths = [
    layout.fixed.select,
    layout.fixed.favorite,
    ...layout.columns.map((column) => column.width),
    layout.fixed.actions,
  ];
  const style: Record<string, string | number> = { width: layout.tableWidth, minWidth: layout.minWidth };
  widths.forEach((width, index) => {
    style[`--pl-w${index + 1}`] = `${width}px`;
  });
  return style as CSSProperties;
}

/** The width of `containerRef`'s content box, followed as it changes. */
function useContainerWidth(containerRef: RefObject<HTMLElement | null>): number {
  const [containerWidth, setContainerWidth] = useState(0);
  useEffect(() => {
    const container = containerRef.current;
    if (container === null) return;
    if (typeof ResizeObserver === 'function') {
      const observer = new ResizeObserver((entries) => {
        const entry = entries[entries.length - 1];
        if (entry !== undefined) setContainerWidth(entry.contentRect.width);
      });
      observer.observe(container);
      return () => observer.disconnect();
    }
    const measure = () => setContainerWidth(container.clientWidth);
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [containerRef]);
  return containerWidth;
}

/** The layout of `visibleColumns` in a table that fills `containerRef`, and the start of a column drag. */
export function useColumnLayout(containerRef: RefObject<HTMLElement | null>, visibleColumns: readonly PaperColumnKey[]) {
  const [widths, setWidths] = useState(loadColumnWidths);
  const widthsRef = useRef(widths);
  const endResize = useRef<(() => void) | null>(null);
  const containerWidth = useContainerWidth(containerRef);

  const dataKeys = useMemo(() => paperColumnKeys.filter((key) => visibleColumns.includes(key)), [visibleColumns]);
  const layout = useMemo(() => layoutTable(dataKeys, widths, containerWidth), [dataKeys, widths, containerWidth]);
  const tableStyle = useMemo(() => columnWidthStyle(layout), [layout]);

  useEffect(() => () => endResize.current?.(), []);

  const setColumnWidth = (key: PaperColumnKey, width: number) => {
    const next = { ...widthsRef.current, [key]: resizeWidth(width) };
    widthsRef.current = next;
    setWidths(next);
  };

  // The width follows the pointer once per animation frame and is stored when the drag ends.
  const startResize = (key: PaperColumnKey, event: ReactPointerEvent<HTMLElement>) => {
    event.preventDefault();
    event.stopPropagation();
    endResize.current?.();
    const startX = event.clientX;
    const startWidth = columnWidth(key, widthsRef.current);
    const root = document.documentElement;
    let lastX = startX;
    let frame: number | null = null;
    const apply = () => {
      frame = null;
      setColumnWidth(key, startWidth + lastX - startX);
    };
    const move = (moveEvent: PointerEvent) => {
      lastX = moveEvent.clientX;
      if (frame === null) frame = requestAnimationFrame(apply);
    };
    const end = () => {
      if (frame !== null) {
        cancelAnimationFrame(frame);
        apply();
      }
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      root.classList.remove('resizing');
      endResize.current = null;
      saveColumnWidths(widthsRef.current);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
    root.classList.add('resizing');
    endResize.current = end;
  };

  return { dataKeys, layout, tableStyle, startResize };
}
