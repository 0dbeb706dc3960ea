// The summary history, a workspace tool view: every stored summary with search, mode and date filters;
// choosing one shows it in the preview beside the list.
import { type KeyboardEvent, useEffect, useMemo, useState } from 'react';
import { api, isAbortError } from '../../foundation/api';
import { useLanguage } from '../../foundation/language';
import { GridSpinner } from '../../foundation/widgets';
import { messageOf } from '../../library/feedback';
import { localDateTime } from '../summary/actions';
import type { Summary } from '../summary/records';
import { type DateFilter, filterSummaries, isFiltered, modeOptions, noFilters } from './historyFilters';
import { SummaryPreview } from './SummaryPreview';
import '../ai.css';

const dateOptions: [DateFilter, string][] = [
  ['all', '全部日期'],
  ['today', '今天'],
  ['7d', '最近 7 天'],
  ['30d', '最近 30 天'],
];

function readSummaries(value: unknown): Summary[] {
  if (!Array.isArray(value)) return [];
  return value.filter((item): item is Summary => typeof item === 'object' && item !== null && typeof (item as Summary).id === 'number');
}

export function SummaryHistory({ onOpenLibrary }: { onOpenLibrary: (() => void) | null }) {
  const { language, t } = useLanguage();
  const [items, setItems] = useState<Summary[] | null>(null);
  const [error, setError] = useState('');
  const [filters, setFilters] = useState(noFilters);
  const [selected, setSelected] = useState<number | null>(null);

  useEffect(() => {
    const load = new AbortController();
    api.listSummaries(load.signal).then(
      (value) => setItems(readSummaries(value)),
      (failure: unknown) => !isAbortError(failure) && setError(messageOf(failure, '加载失败')),
    );
    return () => load.abort();
  }, []);

  const shown = useMemo(() => filterSummaries(items ?? [], filters, t), [items, filters, t]);
  const modes = useMemo(() => modeOptions(items ?? [], t, language), [items, t, language]);

  const head = (
    <header className="ai-history-head">
      <span className="ai-report-kicker">总结档案</span>
      <h2>历史记录</h2>
      <p>回到每一次阅读成果，继续研究思路。</p>
      {items !== null && <span className="ai-history-count">{`${items.length} 条总结`}</span>}
    </header>
  );

  if (error !== '') {
    return (
      <section className="ai-history">
        {head}
        <p className="error" role="alert">
          {error}
        </p>
      </section>
    );
  }
  if (items === null) {
    return (
      <section className="ai-history" role="status">
        {head}
        <GridSpinner />
        <p>正在载入历史记录</p>
        <p>正在整理你的总结档案…</p>
      </section>
    );
  }
  if (items.length === 0) {
    return (
      <section className="ai-history">
        {head}
        <div className="ai-empty">
          <h3>还没有总结记录。</h3>
          <p>打开任意文献，在右侧「总结」中生成第一篇。</p>
          {onOpenLibrary !== null && (
            <button type="button" className="vm-button vm-button-primary" onClick={onOpenLibrary}>
              打开文献库
            </button>
          )}
        </div>
      </section>
    );
  }

  const choose = (id: number) => setSelected(id);
  const onRowKey = (event: KeyboardEvent, id: number) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose(id);
    }
  };

  return (
    <section className="ai-history">
      {head}
      <div className="ai-history-filters">
        <input
          type="search"
          aria-label="搜索题目、文件名或总结模式"
          placeholder="搜索题目、文件名或总结模式"
          value={filters.query}
          onChange={(event) => setFilters({ ...filters, query: event.target.value })}
        />
        <select aria-label="总结模式" value={filters.mode} onChange={(event) => setFilters({ ...filters, mode: event.target.value })}>
          <option value="">全部模式</option>
          {modes.map((mode) => (
            <option key={mode} value={mode}>
              {mode}
            </option>
          ))}
        </select>
        <select aria-label="完成时间" value={filters.date} onChange={(event) => setFilters({ ...filters, date: event.target.value as DateFilter })}>
          {dateOptions.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </div>
      <div className="ai-history-bar">
        <span>{`${shown.length} 条记录`}</span>
        {isFiltered(filters) && (
          <button type="button" className="vm-button ai-action" onClick={() => setFilters(noFilters)}>
            清除筛选
          </button>
        )}
      </div>
      <div className="ai-history-body">
        {shown.length === 0 ? (
          <div className="ai-empty">
            <h3>没有匹配的总结</h3>
            <p>试试其他关键词或筛选条件。</p>
          </div>
        ) : (
          <table className="ai-history-table">
            <thead>
              <tr>
                <th scope="col">题目 / 文件名</th>
                <th scope="col">总结模式</th>
                <th scope="col">完成时间</th>
                <th scope="col">
                  <span className="ws-visually-hidden">操作</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {shown.map((item) => {
                const title = item.paper_title?.trim() || item.filename || '';
                const active = item.id === selected;
                return (
                  <tr
                    key={item.id}
                    tabIndex={0}
                    aria-selected={active}
                    className={active ? 'is-active' : undefined}
                    onClick={() => choose(item.id)}
                    onKeyDown={(event) => onRowKey(event, item.id)}
                  >
                    <td>
                      <strong data-no-localize>{title}</strong>
                      <br />
                      {item.paper_title?.trim() ? <small data-no-localize>{item.filename}</small> : <small>总结结果</small>}
                    </td>
                    <td>{item.summary_title || '总结'}</td>
                    <td>{localDateTime(item.created_at)}</td>
                    <td>{active ? '正在查看' : '打开总结'}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
        {selected !== null && <SummaryPreview key={selected} summaryId={selected} />}
      </div>
    </section>
  );
}
