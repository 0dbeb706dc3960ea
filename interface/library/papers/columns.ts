// The paper table's columns: what each shows, which are visible, how wide each is, and how the table
// fills the width it is given. Everything here is pure; the table and the list view keep the state.
import {
  clamp,
  defaultPaperColumns,
  type PaperColumnKey,
  paperColumnKeys,
  readLocal,
  readPaperColumns,
  readPaperColumnWidths,
  storageKeys,
  writeLocal,
} from '../../foundation/storage';

export type { PaperColumnKey };
export { defaultPaperColumns, paperColumnKeys };

export interface PaperColumn {
  key: PaperColumnKey;
  header: string;
  defaultWidth: number;
}

/** The nine data columns in their fixed display order. */
export const paperColumns: readonly PaperColumn[] = Object.freeze([
  { key: 'filename', header: '文件名', defaultWidth: 240 },
  { key: 'title', header: '标题', defaultWidth: 280 },
  { key: 'title_zh', header: '标题(中文)', defaultWidth: 280 },
  { key: 'authors', header: '作者', defaultWidth: 160 },
  { key: 'year', header: '年份', defaultWidth: 72 },
  { key: 'journal', header: '期刊', defaultWidth: 170 },
  { key: 'doi', header: 'DOI', defaultWidth: 170 },
  { key: 'source', header: '来源', defaultWidth: 110 },
  { key: 'status', header: '状态', defaultWidth: 120 },
]);

const columnByKey = new Map(paperColumns.map((column) => [column.key, column]));

export const minColumnWidth = 56;
export const maxColumnWidth = 640;

/** Widths of the selection, favourite and actions columns. */
export interface FixedColumnWidths {
  select: number;
  favorite: number;
  actions: number;
}

export const regularFixedWidths: FixedColumnWidths = Object.freeze({ select: 46, favorite: 48, actions: 150 });
export const compactFixedWidths: FixedColumnWidths = Object.freeze({ select: 42, favorite: 42, actions: 120 });

/** Containers at most this wide (and wider than zero, i.e. measured) use the compact fixed columns. */
export const compactMaxWidth = 860;

export const isCompactWidth = (containerWidth: number): boolean =>
  containerWidth > 0 && containerWidth <= compactMaxWidth;

/** A column's unstretched width: the stored width kept inside the resize range, else the default. */
export function columnWidth(key: PaperColumnKey, widths: Readonly<Record<string, number>>): number {
  const stored = widths[key];
  return stored === undefined ? (columnByKey.get(key)?.defaultWidth ?? minColumnWidth) : resizeWidth(stored);
}

/** A width being dragged, kept inside the resize range. */
export function resizeWidth(width: number): number {
  return clamp(Math.round(width), minColumnWidth, maxColumnWidth);
}

export interface TableLayout {
  compact: boolean;
  fixed: FixedColumnWidths;
  /** The visible data columns in display order with their stretched widths. */
  columns: { key: PaperColumnKey; width: number }[];
  /** Width of the table: the container's, or the columns' sum when that is larger. */
  tableWidth: number;
  /** The sum of the fixed and the unstretched data columns. */
  minWidth: number;
}

/**
 * Lays the visible columns out in a container `containerWidth` pixels wide (0 when not yet measured).
 * The data columns are stretched by one common factor so that together with the fixed columns they
 * fill the table, keeping their proportions.
 */
export function layoutTable(
  visible: readonly PaperColumnKey[],
  widths: Readonly<Record<string, number>>,
  containerWidth: number,
): TableLayout {
  const compact = isCompactWidth(containerWidth);
  const fixed = compact ? compactFixedWidths : regularFixedWidths;
  const fixedSum = fixed.select + fixed.favorite + fixed.actions;
  const keys = paperColumnKeys.filter((key) => visible.includes(key));
  const natural = keys.map((key) => ({ key, width: columnWidth(key, widths) }));
  const dataSum = natural.reduce((sum, column) => sum + column.width, 0);
  const minWidth = fixedSum + dataSum;
  const tableWidth = Math.max(containerWidth, minWidth);
  const factor = dataSum > 0 ? (tableWidth - fixedSum) / dataSum : 1;
  return {
    compact,
    fixed,
    columns: natural.map(({ key, width }) => ({ key, width: width * factor })),
    tableWidth,
    minWidth,
  };
}

/** The visible columns after ticking or unticking `key`; the last visible column cannot be unticked. */
export function toggleColumn(visible: readonly PaperColumnKey[], key: PaperColumnKey): PaperColumnKey[] {
  const shown = new Set(visible);
  if (shown.has(key)) {
    if (shown.size <= 1) return [...visible];
    shown.delete(key);
  } else {
    shown.add(key);
  }
  return paperColumnKeys.filter((column) => shown.has(column));
}

export const loadVisibleColumns = (): PaperColumnKey[] => readPaperColumns(readLocal(storageKeys.paperColumns));

export const saveVisibleColumns = (visible: readonly PaperColumnKey[]): void =>
  writeLocal(storageKeys.paperColumns, JSON.stringify(visible));

export const loadColumnWidths = (): Record<string, number> =>
  readPaperColumnWidths(readLocal(storageKeys.paperColumnWidths));

export const saveColumnWidths = (widths: Readonly<Record<string, number>>): void =>
  writeLocal(storageKeys.paperColumnWidths, JSON.stringify(widths));
