// The paper table: filter box, chosen and resizable columns, incremental rendering, selection with bulk
// move and delete, the favourite star, row actions and the row menu with its dialogs. The rows belong to
// the list view; the table changes them only through `setRows`.
import { type ReactNode, useEffect, useMemo, useRef, useState } from 'react';
import { ConfirmDialog, Icon } from '../../foundation/widgets';
import type { Paper } from '../records';
import { useWorkspace } from '../workspace/context';
import { BulkBar } from './BulkBar';
import { ChineseTitleDialog } from './ChineseTitleDialog';
import { needsChineseTitle, type TitleState } from './chineseTitleQueue';
import { ColumnPicker } from './ColumnPicker';
import type { PaperColumnKey } from './columns';
import { filterPapers, normaliseQuery, prepareSearch } from './filter';
import { keyboardMenuOffset, PaperContextMenu, type PaperMenuAction } from './PaperContextMenu';
import { PaperRow, type RowHandlers } from './PaperRow';
import { PaperTableHead } from './PaperTableHead';
import { warmReaderEngine } from '../../reader/warmUp';
import { RenamePaperDialog } from './RenamePaperDialog';
import { rowHeight } from './rowWindow';
import { useColumnLayout } from './useColumnLayout';
import { usePaperChanges } from './usePaperChanges';
import { useTableRows } from './useTableRows';
import './papers.css';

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
  const [storedSelection, setSelection] = useState<ReadonlySet<number>>(() => new Set());
  const [pendingDelete, setPendingDelete] = useState<PendingDelete | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [dialog, setDialog] = useState<OpenDialog | null>(null);

  const bodyRef = useRef<HTMLDivElement>(null);
  const headRef = useRef<HTMLDivElement>(null);
  const keyboardMenuAt = useRef(0);

  // The rows follow each keystroke in the same frame: filtering runs over prepared search texts, and
  // only the rows in and near the visible part of the first `shown` are rendered.
  const filtered = useMemo(() => filterPapers(rows, query), [rows, query]);
  const { shown, listed, range, visibleRows, hasMore, moreRowRef, showMore, showFromTop, navigate } = useTableRows(
    bodyRef,
    filtered,
  );
  const { dataKeys, layout, tableStyle, startResize } = useColumnLayout(bodyRef, visibleColumns);
  const changes = usePaperChanges({ rows, setRows, listKind, onError });
  // Selected papers that left the list leave the selection at once.
  const selection = useMemo(() => keepPresent(storedSelection, rows), [storedSelection, rows]);
  useEffect(() => {
    if (selection !== storedSelection) setSelection(selection);
  }, [selection, storedSelection]);
  const selectedInFilter = useMemo(() => selectionOf(filtered, selection), [filtered, selection]);
  const hasQuery = normaliseQuery(query) !== '';

  useEffect(() => prepareSearch(rows), [rows]);

  // ---- Row menu and row handlers -----------------------------------------------------------------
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
  const { toggleFavorite } = changes;
  const latest = useRef({ ws, toggleFavorite, openMenu, retryTitle: titleGeneration?.retry, navigate });
  latest.current = { ws, toggleFavorite, openMenu, retryTitle: titleGeneration?.retry, navigate };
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
      navigate: (paper, key) => latest.current.navigate(paper, key),
    }),
    [],
  );

  // ---- Selection ---------------------------------------------------------------------------------
  const allFilteredSelected = filtered.length > 0 && selectedInFilter === filtered.length;
  const toggleAll = () =>
    setSelection((previous) => {
      const next = new Set(previous);
      for (const row of filtered) {
        if (allFilteredSelected) next.delete(row.id);
        else next.add(row.id);
      }
      return next;
    });

  const columnCount = layout.columns.length + 3;

  return (
    <div className={layout.compact ? 'pl-table pl-compact' : 'pl-table'}>
      <div className="pl-toolbar">
        {props.toolbarLead}
        <BulkBar
          selection={selection}
          hasQuery={hasQuery}
          resultCount={filtered.length}
          busy={changes.bulkBusy}
          listKind={listKind}
          groupId={groupId}
          onMove={(ids, target) => void changes.moveMany(ids, target)}
          onDelete={(ids) => setPendingDelete({ kind: 'many', ids })}
        />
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
          <ColumnPicker visible={visibleColumns} onToggle={props.onToggleColumn} />
        </div>
      </div>

      <div className="pl-grid">
        <PaperTableHead
          ref={headRef}
          tableStyle={tableStyle}
          columns={layout.columns}
          allSelected={allFilteredSelected}
          someSelected={selectedInFilter > 0 && !allFilteredSelected}
          empty={filtered.length === 0}
          onToggleAll={toggleAll}
          onStartResize={startResize}
        />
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
                  favoriteBusy={changes.favoriteBusy.has(paper.id)}
                  deleteDisabled={changes.deleting}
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
                    <button type="button" className="pl-more-button" onClick={showMore}>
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
            changes.mergeRecord(paper);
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
            changes.mergeRecord(paper);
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
            if (pending.kind === 'one') void changes.deleteOne(pending.paper);
            else void changes.deleteMany(pending.ids);
          }}
        />
      )}
    </div>
  );
}
