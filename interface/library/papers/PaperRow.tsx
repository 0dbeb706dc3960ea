// One row of the paper table. Rows are memoised: a row renders again only when its record, its marks
// or its title state change, so selecting, starring or filtering touches a handful of rows, not all.
import { type KeyboardEvent, type MouseEvent, memo } from 'react';
import type { Paper } from '../records';
import type { TitleState } from './chineseTitleQueue';
import { needsChineseTitle } from './chineseTitleQueue';
import type { PaperColumnKey } from './columns';

/** What a row asks its table to do. The object is stable for the table's lifetime. */
export interface RowHandlers {
  open: (paper: Paper) => void;
  toggleSelect: (paperId: number) => void;
  toggleFavorite: (paper: Paper) => void;
  preview: (paperId: number) => void;
  askDelete: (paper: Paper) => void;
  openMenu: (paper: Paper, x: number, y: number, origin: HTMLElement, fromKeyboard: boolean) => void;
  retryTitle: (paperId: number) => void;
  /** Moves the focus from this row to the next, previous, first or last row. */
  navigate: (paper: Paper, key: 'ArrowDown' | 'ArrowUp' | 'Home' | 'End') => void;
}

export interface PaperRowProps {
  paper: Paper;
  columns: readonly PaperColumnKey[];
  selected: boolean;
  /** The paper open in the reader or shown in the preview pane. */
  active: boolean;
  favoriteBusy: boolean;
  deleteDisabled: boolean;
  /** Whether background Chinese-title generation runs for this table. */
  titleGeneration: boolean;
  /** The generation state of this row's Chinese title, when it has none. */
  titleState: TitleState | undefined;
  handlers: RowHandlers;
}

const dash = '—';

/** Controls inside a row act on their own; only presses elsewhere open the paper. */
const insideControl = (target: EventTarget) =>
  target instanceof Element && target.closest('button, input, select, label, a, .pl-no-open') !== null;

function textValue(value: string | number | null | undefined): string {
  return value === null || value === undefined ? '' : String(value);
}

// Cells are built by plain functions rather than components: a row is one component, so hundreds of
// rows do not carry ten component instances each.

/**
 * A plain data cell: the value with a tooltip, or a dash. The "cell-ellipsis" class keeps the live
 * translator away from the value, which is the user's data.
 */
function dataCell(key: PaperColumnKey, value: string, className: string) {
  if (value.trim() === '') {
    return (
      <td key={key} className={className}>
        {dash}
      </td>
    );
  }
  return (
    <td key={key} className={`${className} cell-ellipsis`} title={value}>
      {value}
    </td>
  );
}

// Row icons are drawn by the stylesheet (a mask in a ::before box, chosen by the "pl-glyph-*" class):
// vector icons as elements would multiply what each of the hundreds of rows creates and holds.

function titleCell(paper: Paper) {
  const title = textValue(paper.title);
  if (title.trim() !== '') return dataCell('title', title, 'pl-cell pl-cell-title');
  return (
    <td key="title" className="pl-cell pl-cell-title pl-cell-empty" title="未能从 PDF 中识别到标题，可在文件名列查看原始文件名">
      暂无标题
    </td>
  );
}

function chineseTitleCell({ paper, titleGeneration, titleState, handlers }: PaperRowProps) {
  const className = 'pl-cell pl-cell-title-zh';
  if (!needsChineseTitle(paper)) return dataCell('title_zh', textValue(paper.title_zh), className);
  if (!titleGeneration) {
    return (
      <td key="title_zh" className={`${className} pl-cell-empty`} title="尚未生成中文标题，可右键编辑">
        {dash}
      </td>
    );
  }
  if (titleState?.kind === 'failed') {
    return (
      <td key="title_zh" className={className}>
        <button
          type="button"
          className="pl-title-retry"
          title={titleState.message}
          onClick={() => handlers.retryTitle(paper.id)}
        >
          生成失败，点击重试
        </button>
      </td>
    );
  }
  return (
    <td key="title_zh" className={`${className} pl-cell-pending`}>
      {titleState?.kind === 'generating' ? '正在生成…' : '等待生成…'}
    </td>
  );
}

function statusCell(paper: Paper) {
  if (!paper.has_summary && !paper.has_translation) {
    return (
      <td key="status" className="pl-cell pl-cell-status pl-cell-empty" title="还没有生成总结或译文">
        {dash}
      </td>
    );
  }
  return (
    <td key="status" className="pl-cell pl-cell-status">
      {paper.has_summary && <span className="pl-tag pl-tag-summary">已总结</span>}
      {paper.has_translation && <span className="pl-tag pl-tag-translation">已翻译</span>}
    </td>
  );
}

function cell(column: PaperColumnKey, row: PaperRowProps) {
  const { paper } = row;
  switch (column) {
    case 'filename':
      return (
        <td key={column} className="pl-cell pl-cell-filename paper-name pl-glyph pl-glyph-file" title={paper.filename}>
          {paper.filename}
        </td>
      );
    case 'title':
      return titleCell(paper);
    case 'title_zh':
      return chineseTitleCell(row);
    case 'authors':
      return dataCell(column, (paper.authors ?? []).join(', '), 'pl-cell pl-cell-authors');
    case 'year':
      return dataCell(column, textValue(paper.year), 'pl-cell pl-cell-year');
    case 'journal':
      return dataCell(column, textValue(paper.journal), 'pl-cell');
    case 'doi':
      return dataCell(column, textValue(paper.doi), 'pl-cell');
    case 'source':
      return dataCell(column, textValue(paper.source), 'pl-cell');
    case 'status':
      return statusCell(paper);
  }
}

function PaperRowView(props: PaperRowProps) {
  const { paper, selected, active, favoriteBusy, deleteDisabled, handlers } = props;
  const name = paper.filename;

  const onClick = (event: MouseEvent<HTMLTableRowElement>) => {
    if (!insideControl(event.target)) handlers.open(paper);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTableRowElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      handlers.open(paper);
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp' || event.key === 'Home' || event.key === 'End') {
      event.preventDefault();
      handlers.navigate(paper, event.key);
    } else if (event.key === 'ContextMenu' || (event.shiftKey && event.key === 'F10')) {
      event.preventDefault();
      const rect = event.currentTarget.getBoundingClientRect();
      handlers.openMenu(paper, rect.left, rect.top, event.currentTarget, true);
    }
  };
  const classes = ['pl-row'];
  if (selected) classes.push('pl-row-selected');
  if (active) classes.push('pl-row-active');

  return (
    <tr
      className={classes.join(' ')}
      tabIndex={0}
      data-paper-id={paper.id}
      aria-label={`打开「${name}」阅读`}
      aria-current={active || undefined}
      draggable
      onDragStart={(event) => {
        event.dataTransfer.setData('text/paper-id', String(paper.id));
        event.dataTransfer.effectAllowed = 'move';
      }}
      onClick={onClick}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => {
        event.preventDefault();
        handlers.openMenu(paper, event.clientX, event.clientY, event.currentTarget, false);
      }}
    >
      <td className="pl-cell-select pl-no-open">
        <input
          type="checkbox"
          checked={selected}
          aria-label={`选择「${name}」`}
          onChange={() => handlers.toggleSelect(paper.id)}
        />
      </td>
      <td className="pl-cell-fav pl-no-open">
        <button
          type="button"
          className={paper.is_favorite ? 'pl-star pl-glyph pl-glyph-star pl-star-on' : 'pl-star pl-glyph pl-glyph-star'}
          aria-pressed={paper.is_favorite}
          aria-label={paper.is_favorite ? `取消收藏「${name}」` : `收藏「${name}」`}
          title={paper.is_favorite ? `取消收藏「${name}」` : `收藏「${name}」`}
          disabled={favoriteBusy}
          onClick={() => handlers.toggleFavorite(paper)}
        />
      </td>
      {props.columns.map((column) => cell(column, props))}
      <td className="pl-cell-actions pl-no-open">
        <button
          type="button"
          className="pl-icon-button pl-glyph pl-glyph-eye"
          aria-label={`快速预览「${name}」`}
          onClick={() => handlers.preview(paper.id)}
        />
        <button
          type="button"
          className="pl-icon-button pl-icon-danger pl-glyph pl-glyph-trash"
          aria-label={`删除「${name}」`}
          disabled={deleteDisabled}
          onClick={() => handlers.askDelete(paper)}
        />
      </td>
    </tr>
  );
}

export const PaperRow = memo(PaperRowView);
