import { useCallback, useEffect, useRef, useState } from 'react';
import { adminApi } from '../foundation/api/admin';
import type { Announcement } from '../foundation/shell/announcement';
import { GridSpinner } from '../foundation/widgets/GridSpinner';
import { Icon } from '../foundation/widgets/Icon';
import { AnnouncementForm } from './AnnouncementForm';
import { type AdminOverview, parseOverview } from './overview';

type LoadState =
  | { kind: 'loading' }
  | { kind: 'failed'; message: string }
  | { kind: 'ready'; overview: AdminOverview; version: number };

const count = (value: number) => value.toLocaleString('zh-CN');

function failureText(error: unknown): string {
  return error instanceof Error && error.message.trim() !== '' ? error.message : '概览加载失败';
}

function Stat({ label, value }: { label: string; value: number }) {
  return (
    <div className="admin-card admin-stat">
      <p className="admin-stat-label">{label}</p>
      <p className="admin-stat-value">{count(value)}</p>
    </div>
  );
}

function PageViewTable({ overview }: { overview: AdminOverview }) {
  if (overview.topPaths.length === 0) {
    return <p className="admin-empty">近 7 天还没有页面访问记录。</p>;
  }
  return (
    <table className="admin-table">
      <thead>
        <tr>
          <th scope="col">页面</th>
          <th scope="col">近 7 天</th>
        </tr>
      </thead>
      <tbody>
        {overview.topPaths.map((row) => (
          <tr key={row.path}>
            <td data-no-localize="">
              <code>{row.path}</code>
            </td>
            <td>{count(row.views)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

/** "/admin": the figures of the service at a glance, and the announcement setting. */
export function OverviewPage() {
  const [state, setState] = useState<LoadState>({ kind: 'loading' });
  const loads = useRef(0);
  const controller = useRef<AbortController | null>(null);

  const load = useCallback(() => {
    loads.current += 1;
    const number = loads.current;
    controller.current?.abort();
    const current = new AbortController();
    controller.current = current;
    setState((previous) => (previous.kind === 'ready' ? previous : { kind: 'loading' }));
    adminApi.overview(current.signal).then(
      (body) => {
        if (number !== loads.current) return;
        const overview = parseOverview(body);
        setState(
          overview === null
            ? { kind: 'failed', message: '服务器返回了无法识别的结果' }
            : { kind: 'ready', overview, version: number },
        );
      },
      (error: unknown) => {
        if (number !== loads.current || current.signal.aborted) return;
        setState({ kind: 'failed', message: failureText(error) });
      },
    );
  }, []);

  useEffect(() => {
    load();
    return () => {
      loads.current += 1;
      controller.current?.abort();
    };
  }, [load]);

  const saved = useCallback((announcement: Announcement) => {
    setState((previous) =>
      previous.kind === 'ready' ? { ...previous, overview: { ...previous.overview, announcement } } : previous,
    );
  }, []);

  return (
    <section className="admin-page" data-testid="admin-overview">
      <div className="admin-page-head">
        <div>
          <h1>概览</h1>
          <p className="admin-lead">用户、访问与公告的当前状态。</p>
        </div>
        <button type="button" className="btn" onClick={load} disabled={state.kind === 'loading'}>
          <Icon name="refresh" size={16} />
          刷新数据
        </button>
      </div>
      {state.kind === 'loading' && <GridSpinner label="加载中…" showLabel className="admin-loading" />}
      {state.kind === 'failed' && (
        <div className="admin-card admin-failure" role="alert">
          <p>{state.message}</p>
          <button type="button" className="btn" onClick={load}>
            重试
          </button>
        </div>
      )}
      {state.kind === 'ready' && (
        <>
          <div className="admin-stats">
            <Stat label="注册用户" value={state.overview.userCount} />
            <Stat label="近 7 天新注册" value={state.overview.registrationsLast7Days} />
            <Stat label="今日页面访问" value={state.overview.pageViewsToday} />
            <Stat label="近 7 天页面访问" value={state.overview.pageViewsLast7Days} />
          </div>
          <div className="admin-columns">
            <div className="admin-card">
              <h2>近 7 天访问最多的页面</h2>
              <PageViewTable overview={state.overview} />
            </div>
            <AnnouncementForm key={state.version} initial={state.overview.announcement} onSaved={saved} />
          </div>
        </>
      )}
    </section>
  );
}
