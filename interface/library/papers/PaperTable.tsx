// The paper table: filter box, chosen and resizable columns, incremental rendering, selection with bulk
// move and delete, the favourite star, row actions and the row menu with its dialogs. The rows belong to
// the list view; the table changes them only through `setRows`.
import {
  type CSSProperties,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import { api, isAbortError } from '../../foundation/api';
import { ConfirmDialog, Icon } from '../../foundation/widgets';
import type { Paper } from '../records';
import { useWorkspace } from '../workspace/context';
import { ChineseTitleDialog } from './ChineseTitleDialog';
import { needsChineseTitle, type TitleState } from './chineseTitleQueue';
import {
  columnWidth,
  layoutTable,
  loadColumnWidths,
  type PaperColumnKey,
  paperColumnKeys,
  paperColumns,
  resizeWidth,
  saveColumnWidths,
  type TableLayout,
} from './columns';
import { filterPapers, normaliseQuery, prepareSearch } from './filter';
import { keyboardMenuOffset, PaperContextMenu, type PaperMenuAction } from './PaperContextMenu';
import { messageOf } from '../feedback';
import { byIdDescending, deletePaper, deletePapers, deleteReport, movePapers, moveReport } from './paperActions';
import { PaperRow, type RowHandlers } from './PaperRow';
import { warmReaderEngine } from '../../reader/warmUp';
import { RenamePaperDialog } from './RenamePaperDialog';
import { rowHeight, useRowWindow } from './rowWindow';
import './papers.css';

/** Rows rendered at first and added by each "load more". */
export const renderStep = 200;
/** How far below the visible area the "load more" row starts loading the next rows. */
const loadMoreMargin = '600px 0px';

export interface TitleGenerationView {
  states: ReadonlyMap<number, TitleState>;
  retry: (paperId: number) => void;
}

export interface PaperTableProps {
  rows: readonly Paper[];
  setRows: (update: (rows: Paper[]) => Paper[]) => void;
  /** Favourites keep moved rows and drop unstarred ones; a group drops moved rows. */
  listKind: 'favorites' | 'group';
  /** The group shown, for a group list. */
  groupId: number | null;
  visibleColumns: readonly PaperColumnKey[];
  onToggleColumn: (key: PaperColumnKey) => void;
  /** Background Chinese-title generation, when the list runs it. */
  titleGeneration?: TitleGenerationView;
  /** Leads the toolbar (the list's insights line). */
  toolbarLead?: ReactNode;
  /** Shows a failure in the list's error line. */
  onError: (message: string) => void;
}

type PendingDelete = { kind: 'one'; paper: Paper } | { kind: 'many'; ids: number[] };
type OpenDialog = { kind: 'rename' | 'title-zh'; paper: Paper };
interface MenuState {
  paper: Paper;
  x: number;
  y: number;
  origin: HTMLElement;
}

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

/** The selected ids still among the rows; the same set when none left. */
function keepPresent(selection: ReadonlySet<number>, rows: readonly Paper[]): ReadonlySet<number> {
  if (selection.size === 0) return selection;
  const present = new Set(rows.map((row) => row.id));
  const kept = [...selection].filter((id) => present.has(id));
  return kept.length === selection.size ? selection : new Set(kept);
}

const selectionOf = (rows: readonly Paper[], selection: ReadonlySet<number>) =>
  rows.reduce((count, row) => (selection.has(row.id) ? count + 1 : count), 0);

export function PaperTable(props: PaperTableProps) {
  const { rows, setRows, listKind, groupId, visibleColumns, titleGeneration, onError } = props;
  const ws = useWorkspace();

  const [query, setQuery] = useState('');
  const [shown, setShown] = useState(renderStep);
  const [storedSelection, setSelection] = useState<ReadonlySet<number>>(() => new Set());
  const [moveTarget, setMoveTarget] = useState('');
  const [bulkBusy, setBulkBusy] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [favoriteBusy, setFavoriteBusy] = useState<ReadonlySet<number>>(() => new Set());
  const [pendingDelete, setPendingDelete] = useState<PendingDelete | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [dialog, setDialog] = useState<OpenDialog | null>(null);
  const [widths, setWidths] = useState(loadColumnWidths);
  const [containerWidth, setContainerWidth] = useState(0);

  const [columnsOpen, setColumnsOpen] = useState(false);

  const bodyRef = useRef<HTMLDivElement>(null);
  const headRef = useRef<HTMLDivElement>(null);
  const widthsRef = useRef(widths);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const favoriteBusyRef = useRef(new Set<number>());
  const endResize = useRef<(() => void) | null>(null);
  const keyboardMenuAt = useRef(0);

  // The rows follow each keystroke in the same frame: filtering runs over prepared search texts, and
  // only the rows in and near the visible part of the first `shown` are rendered.
  const filtered = useMemo(() => filterPapers(rows, query), [rows, query]);
  const listed = Math.min(shown, filtered.length);
  const { range, reveal, toTop } = useRowWindow(bodyRef, listed);
  const visibleRows = useMemo(() => filtered.slice(range.start, range.end), [filtered, range]);
  const dataKeys = useMemo(() => paperColumnKeys.filter((key) => visibleColumns.includes(key)), [visibleColumns]);
  const layout = useMemo(() => layoutTable(dataKeys, widths, containerWidth), [dataKeys, widths, containerWidth]);
  // Selected papers that left the list leave the selection at once.
  const selection = useMemo(() => keepPresent(storedSelection, rows), [storedSelection, rows]);
  useEffect(() => {
    if (selection !== storedSelection) setSelection(selection);
  }, [selection, storedSelection]);
  const selectedInFilter = useMemo(() => selectionOf(filtered, selection), [filtered, selection]);
  const hasQuery = normaliseQuery(query) !== '';

  useEffect(() => prepareSearch(rows), [rows]);

  // The table fills the width of its scroll container.
  useEffect(() => {
    const body = bodyRef.current;
    if (body === null) return;
    if (typeof ResizeObserver === 'function') {
      const observer = new ResizeObserver((entries) => {
        const entry = entries[entries.length - 1];
        if (entry !== undefined) setContainerWidth(entry.contentRect.width);
      });
      observer.observe(body);
      return () => observer.disconnect();
    }
    const measure = () => setContainerWidth(body.clientWidth);
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, []);

  useEffect(() => () => endResize.current?.(), []);

  // ---- Incremental rendering --------------------------------------------------------------------
  /** A new query starts over: the first 200 rows, scrolled to the top. */
  const showFromTop = () => {
    setShown(renderStep);
    toTop();
  };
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
  }, [hasMore, shown, filtered]);

  // ---- Focus by paper ------------------------------------------------------------------------------
  // The focused row is remembered by its paper: when the rows change under it, or the keyboard moves
  // past the rendered window, the focus goes to that paper's row wherever it now is.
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
      const row = bodyRef.current?.querySelector<HTMLElement>(`tr[data-paper-id="${paper.id}"]`);
      // A row already rendered takes the focus now; any other once the window has moved to it.
      if (row !== null && row !== undefined) row.focus({ preventScroll: true });
      else pendingFocus.current = paper.id;
    },
    [reveal],
  );

  useEffect(() => {
    const onFocusIn = (event: FocusEvent) => {
      const row = event.target instanceof Element ? event.target.closest<HTMLElement>('tr[data-paper-id]') : null;
      focusedId.current = row !== null && bodyRef.current?.contains(row) ? Number(row.dataset.paperId) : null;
    };
    document.addEventListener('focusin', onFocusIn);
    return () => document.removeEventListener('focusin', onFocusIn);
  }, []);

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
    const row = bodyRef.current?.querySelector<HTMLElement>(`tr[data-paper-id="${id}"]`);
    if (row === null || row === undefined) return;
    pendingFocus.current = null;
    row.focus({ preventScroll: true });
  });

  // ---- Row actions --------------------------------------------------------------------------------
  const closePreviewOf = (ids: ReadonlySet<number>) =>
    ws.setSelected((current) => (current?.kind === 'paper-preview' && ids.has(current.id) ? null : current));

  const afterDeleted = (ids: readonly number[]) => {
    const gone = new Set(ids);
    setRows((current) => current.filter((row) => !gone.has(row.id)));
    for (const id of ids) ws.closePaper(id);
    closePreviewOf(gone);
    ws.bumpData();
    ws.reloadGroups().catch(() => undefined);
  };

  const toggleFavorite = async (paper: Paper) => {
    if (favoriteBusyRef.current.has(paper.id)) return;
    favoriteBusyRef.current.add(paper.id);
    setFavoriteBusy(new Set(favoriteBusyRef.current));
    const wanted = !paper.is_favorite;
    const removes = listKind === 'favorites' && !wanted;
    setRows((current) =>
      removes
        ? current.filter((row) => row.id !== paper.id)
        : current.map((row) => (row.id === paper.id ? { ...row, is_favorite: wanted } : row)),
    );
    try {
      await api.setPaperFavorite(paper.id, wanted);
      ws.bumpData();
    } catch (error) {
      setRows((current) =>
        removes
          ? byIdDescending([...current.filter((row) => row.id !== paper.id), paper])
          : current.map((row) => (row.id === paper.id ? { ...row, is_favorite: paper.is_favorite } : row)),
      );
      if (!isAbortError(error)) onError('收藏状态保存失败，请重试');
    } finally {
      favoriteBusyRef.current.delete(paper.id);
      setFavoriteBusy(new Set(favoriteBusyRef.current));
    }
  };

  const deleteOne = async (paper: Paper) => {
    if (!rowsRef.current.some((row) => row.id === paper.id)) return;
    setDeleting(true);
    try {
      await deletePaper(paper.id);
      afterDeleted([paper.id]);
    } catch (error) {
      if (!isAbortError(error)) onError(messageOf(error, '删除失败'));
    } finally {
      setDeleting(false);
    }
  };

  const deleteMany = async (chosen: number[]) => {
    // Papers that left the list while the question was open are not the user's to delete any more.
    const present = new Set(rowsRef.current.map((row) => row.id));
    const ids = chosen.filter((id) => present.has(id));
    if (ids.length === 0) return;
    setBulkBusy(true);
    try {
      const { succeeded, failed } = await deletePapers(ids);
      if (succeeded.length > 0) afterDeleted(succeeded);
      if (failed.length > 0) onError(deleteReport(succeeded.length, failed.length));
    } catch (error) {
      onError(messageOf(error, '批量删除失败'));
    } finally {
      setBulkBusy(false);
    }
  };

  const moveSelected = async () => {
    const target = Number(moveTarget);
    if (bulkBusy || !moveTargets.some((group) => group.id === target)) return;
    const ids = [...selection];
    if (ids.length === 0) return;
    setBulkBusy(true);
    try {
      const { succeeded, failed } = await movePapers(ids, target);
      if (succeeded.length > 0) {
        const moved = new Set(succeeded);
        if (listKind === 'favorites') {
          setRows((current) => current.map((row) => (moved.has(row.id) ? { ...row, group_id: target } : row)));
        } else {
          setRows((current) => current.filter((row) => !moved.has(row.id)));
          closePreviewOf(moved);
        }
        ws.bumpData();
        ws.reloadGroups().catch(() => undefined);
      }
      if (failed.length > 0) onError(moveReport(succeeded.length, failed.length));
    } catch (error) {
      onError(messageOf(error, '批量移动失败'));
    } finally {
      setBulkBusy(false);
    }
  };

  const mergeRecord = (paper: Paper) =>
    setRows((current) => current.map((row) => (row.id === paper.id ? { ...row, ...paper } : row)));

  const openMenu = (paper: Paper, x: number, y: number, origin: HTMLElement, fromKeyboard: boolean) => {
    if (fromKeyboard) {
      keyboardMenuAt.current = Date.now();
      setMenu({ paper, x: x + keyboardMenuOffset.x, y: y + keyboardMenuOffset.y, origin });
    } else if (Date.now() - keyboardMenuAt.current > 600) {
      // Some systems follow the menu key with a contextmenu event of their own; the menu is already open.
      setMenu({ paper, x, y, origin });
    }
  };

  const closeMenu = () => {
    const current = menu;
    setMenu(null);
    const focused = document.activeElement;
    // Closing from inside the menu (Escape) would leave the focus nowhere; it goes back to the row.
    if (current !== null && (focused === null || focused === document.body || focused.closest('.pl-menu') !== null)) {
      current.origin.focus({ preventScroll: true });
    }
  };

  const chooseFromMenu = (action: PaperMenuAction) => {
    if (menu === null) return;
    const { paper, origin } = menu;
    setMenu(null);
    origin.focus({ preventScroll: true });
    setDialog({ kind: action === 'rename' ? 'rename' : 'title-zh', paper });
  };

  // Rows get one handler object for the table's lifetime; it calls the latest closures, so a new
  // workspace value or a new render never re-renders every row.
  const latest = useRef({ ws, toggleFavorite, openMenu, retryTitle: titleGeneration?.retry, focusAt });
  latest.current = { ws, toggleFavorite, openMenu, retryTitle: titleGeneration?.retry, focusAt };
  const handlers = useMemo<RowHandlers>(
    () => ({
      open: (paper) => latest.current.ws.openPaper({ id: paper.id, filename: paper.filename, title: paper.title }),
      toggleSelect: (paperId) =>
        setSelection((previous) => {
          const next = new Set(previous);
          if (!next.delete(paperId)) next.add(paperId);
          return next;
        }),
      toggleFavorite: (paper) => void latest.current.toggleFavorite(paper),
      preview: (paperId) => latest.current.ws.setSelected({ kind: 'paper-preview', id: paperId }),
      askDelete: (paper) => setPendingDelete({ kind: 'one', paper }),
      openMenu: (...args) => latest.current.openMenu(...args),
      retryTitle: (paperId) => latest.current.retryTitle?.(paperId),
      navigate: (paper, key) => {
        const list = filteredRef.current;
        const index = list.indexOf(paper);
        if (index < 0) return;
        const target =
          key === 'ArrowDown' ? index + 1 : key === 'ArrowUp' ? index - 1 : key === 'Home' ? 0 : list.length - 1;
        if (target >= 0 && target < list.length && target !== index) latest.current.focusAt(target);
      },
    }),
    [],
  );

  // ---- Selection and bulk actions ----------------------------------------------------------------
  const allFilteredSelected = filtered.length > 0 && selectedInFilter === filtered.length;
  const someFilteredSelected = selectedInFilter > 0 && !allFilteredSelected;
  const selectAllRef = useCallback(
    (input: HTMLInputElement | null) => {
      if (input !== null) input.indeterminate = someFilteredSelected;
    },
    [someFilteredSelected],
  );
  const toggleAll = () =>
    setSelection((previous) => {
      const next = new Set(previous);
      for (const row of filtered) {
        if (allFilteredSelected) next.delete(row.id);
        else next.add(row.id);
      }
      return next;
    });

  const moveTargets = useMemo(
    () => ws.groups.filter((group) => listKind === 'favorites' || group.id !== groupId),
    [ws.groups, listKind, groupId],
  );
  const targetChosen = moveTargets.some((group) => String(group.id) === moveTarget);

  // ---- Column widths -----------------------------------------------------------------------------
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

  const tableStyle = useMemo(() => columnWidthStyle(layout), [layout]);
  const columnCount = layout.columns.length + 3;

  return (
    <div className={layout.compact ? 'pl-table pl-compact' : 'pl-table'}>
      <div className="pl-toolbar">
        {props.toolbarLead}
        <div className="pl-bulk">
          {selection.size === 0 ? (
            <span className="pl-bulk-hint">{hasQuery ? `${filtered.length} 条结果` : '选择文献后可批量整理'}</span>
          ) : (
            <>
              <span className="pl-bulk-count">{`已选择 ${selection.size} 篇`}</span>
              <select
                className="pl-select"
                aria-label="移动到…"
                value={targetChosen ? moveTarget : ''}
                disabled={bulkBusy || moveTargets.length === 0}
                onChange={(event) => setMoveTarget(event.target.value)}
              >
                <option value="">移动到…</option>
                {moveTargets.map((group) => (
                  <option key={group.id} value={String(group.id)} data-no-localize="">
                    {group.name}
                  </option>
                ))}
              </select>
              <button
                type="button"
                className="vm-button"
                disabled={bulkBusy || !targetChosen}
                onClick={() => void moveSelected()}
              >
                移动
              </button>
              <button
                type="button"
                className="vm-button pl-danger-button"
                disabled={bulkBusy}
                onClick={() => setPendingDelete({ kind: 'many', ids: [...selection] })}
              >
                删除
              </button>
            </>
          )}
        </div>
        <div className="pl-tools">
          <div className="pl-search">
            <Icon name="search" size={15} className="pl-search-icon" />
            <input
              type="search"
              className="pl-search-input"
              value={query}
              placeholder="搜索文件名、标题、中文标题、作者或 DOI"
              aria-label="搜索文件名、标题、中文标题、作者或 DOI"
              onChange={(event) => {
                setQuery(event.target.value);
                showFromTop();
              }}
            />
            {query !== '' && (
              <button
                type="button"
                className="pl-icon-button pl-search-clear"
                aria-label="清除搜索"
                title="清除搜索"
                onClick={() => {
                  setQuery('');
                  showFromTop();
                }}
              >
                <Icon name="x" size={14} />
              </button>
            )}
          </div>
          <ColumnPicker
            open={columnsOpen}
            setOpen={setColumnsOpen}
            visible={visibleColumns}
            onToggle={props.onToggleColumn}
          />
        </div>
      </div>

      <div className="pl-grid">
        <div className="pl-head" ref={headRef}>
          <table className="pl-head-table" style={tableStyle}>
            <thead>
              <tr>
                <th className="pl-cell-select" scope="col">
                  <input
                    ref={selectAllRef}
                    type="checkbox"
                    checked={allFilteredSelected}
                    disabled={filtered.length === 0}
                    aria-label={allFilteredSelected ? '全不选' : '全选'}
                    onChange={toggleAll}
                  />
                </th>
                <th className="pl-cell-fav" scope="col">
                  <Icon name="star" size={15} />
                </th>
                {layout.columns.map(({ key }) => {
                  const column = paperColumns.find((candidate) => candidate.key === key);
                  return (
                    <th
                      key={key}
                      scope="col"
                      className="pl-head-cell"
                      title={key === 'status' ? '已生成总结或译文的文献会显示对应标签' : undefined}
                    >
                      <span className="pl-head-label">{column?.header}</span>
                      <span
                        className="pl-grip"
                        role="separator"
                        aria-orientation="vertical"
                        aria-label="拖动调整列宽"
                        title="拖动调整列宽"
                        tabIndex={-1}
                        onPointerDown={(event) => startResize(key, event)}
                      />
                    </th>
                  );
                })}
                <th className="pl-cell-actions" scope="col" />
              </tr>
            </thead>
          </table>
        </div>
        <div
          className="pl-body"
          ref={bodyRef}
          onPointerEnter={warmReaderEngine}
          onScroll={(event) => {
            if (headRef.current !== null) headRef.current.scrollLeft = event.currentTarget.scrollLeft;
          }}
        >
          <table className="pl-body-table" style={tableStyle}>
            <tbody>
              {range.start > 0 && <tr className="pl-spacer" aria-hidden="true" style={{ height: range.start * rowHeight }} />}
              {visibleRows.map((paper) => (
                <PaperRow
                  // Keyed by paper: a focused row stays on its paper whatever the filter does around it.
                  key={paper.id}
                  paper={paper}
                  columns={dataKeys}
                  selected={selection.has(paper.id)}
                  active={
                    (ws.selected?.kind === 'paper' || ws.selected?.kind === 'paper-preview') &&
                    ws.selected.id === paper.id
                  }
                  favoriteBusy={favoriteBusy.has(paper.id)}
                  deleteDisabled={deleting}
                  titleGeneration={titleGeneration !== undefined}
                  titleState={needsChineseTitle(paper) ? titleGeneration?.states.get(paper.id) : undefined}
                  handlers={handlers}
                />
              ))}
              {listed > range.end && (
                <tr className="pl-spacer" aria-hidden="true" style={{ height: (listed - range.end) * rowHeight }} />
              )}
              {hasMore && (
                <tr className="pl-more-row" ref={moreRowRef}>
                  <td colSpan={columnCount}>
                    <button
                      type="button"
                      className="pl-more-button"
                      onClick={() => setShown((count) => count + renderStep)}
                    >
                      {`正在显示 ${shown} / ${filtered.length} 篇，加载更多`}
                    </button>
                  </td>
                </tr>
              )}
            </tbody>
          </table>
          {filtered.length === 0 && rows.length > 0 && (
            <div className="pl-empty pl-no-match">
              <strong>没有找到相关文献</strong>
              <p>换一个关键词，或清除搜索后查看全部内容。</p>
            </div>
          )}
        </div>
      </div>

      {menu !== null && (
        <PaperContextMenu x={menu.x} y={menu.y} onChoose={chooseFromMenu} onClose={closeMenu} />
      )}
      {dialog?.kind === 'rename' && (
        <RenamePaperDialog
          paper={dialog.paper}
          onClose={() => setDialog(null)}
          onRenamed={(paper) => {
            mergeRecord(paper);
            ws.renameOpenPaper(paper.id, paper.filename);
            ws.bumpData();
            setDialog(null);
          }}
        />
      )}
      {dialog?.kind === 'title-zh' && (
        <ChineseTitleDialog
          paper={dialog.paper}
          onClose={() => setDialog(null)}
          onSaved={(paper) => {
            mergeRecord(paper);
            ws.bumpData();
            setDialog(null);
          }}
        />
      )}
      {pendingDelete !== null && (
        <ConfirmDialog
          title={pendingDelete.kind === 'one' ? '删除这篇文献？' : `删除 ${pendingDelete.ids.length} 篇文献？`}
          description={
            pendingDelete.kind === 'one' ? (
              <span className="paper-name" data-no-localize="">
                {pendingDelete.paper.filename}
              </span>
            ) : (
              '已选择的文献'
            )
          }
          detail="PDF、元数据与已生成内容都会被永久删除，此操作无法撤销。"
          confirmLabel="删除"
          danger
          onCancel={() => setPendingDelete(null)}
          onConfirm={() => {
            const pending = pendingDelete;
            setPendingDelete(null);
            if (pending.kind === 'one') void deleteOne(pending.paper);
            else void deleteMany(pending.ids);
          }}
        />
      )}
    </div>
  );
}

interface ColumnPickerProps {
  open: boolean;
  setOpen: (open: boolean) => void;
  visible: readonly PaperColumnKey[];
  onToggle: (key: PaperColumnKey) => void;
}

/** The "显示列" checklist; a press outside it closes it. */
function ColumnPicker({ open, setOpen, visible, onToggle }: ColumnPickerProps) {
  const wrapRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onPress = (event: Event) => {
      if (!(event.target instanceof Node) || !wrapRef.current?.contains(event.target)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [open, setOpen]);

  return (
    <div className="pl-columns" ref={wrapRef}>
      <button
        type="button"
        className="vm-button pl-columns-button"
        aria-expanded={open}
        aria-haspopup="true"
        onClick={() => setOpen(!open)}
      >
        <Icon name="columns" size={15} />
        显示列
      </button>
      {open && (
        <fieldset className="pl-columns-list">
          <legend className="visually-hidden">显示列</legend>
          {paperColumns.map((column) => {
            const checked = visible.includes(column.key);
            return (
              <label key={column.key} className="pl-columns-item">
                <input
                  type="checkbox"
                  checked={checked}
                  disabled={checked && visible.length <= 1}
                  onChange={() => onToggle(column.key)}
                />
                {column.header}
              </label>
            );
          })}
        </fieldset>
      )}
    </div>
  );
}
