// The middle column of the workspace for a group or the favourites: header, insights, the paper table,
// the refresh button, background Chinese titles and PDF drops. Rows are shown from the workspace's list
// cache at once and replaced when the load answers.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { isAbortError } from '../../foundation/api';
import { GridSpinner, Icon } from '../../foundation/widgets';
import { messageOf, useTransientMessage } from '../feedback';
import { GroupExportButtons } from '../import/GroupExportButtons';
import { UploadWorkbench } from '../import/UploadWorkbench';
import { library } from '../library';
import type { Paper } from '../records';
import { useFileDrop } from '../useFileDrop';
import { listKeyOf, useWorkspace } from '../workspace/context';
import { mergeGeneratedTitle, useChineseTitleQueue } from './chineseTitleQueue';
import { PaperTable, type TitleGenerationView } from './PaperTable';
import { usePaperColumns } from './usePaperColumns';
import './papers.css';

/** Whether a file counts as a PDF: by its type, or by a name ending in ".pdf" in any case. */
export const isPdfFile = (file: File): boolean => file.type === 'application/pdf' || /\.pdf$/i.test(file.name);


export function PaperListView() {
  const { view } = useWorkspace();
  const listKey = listKeyOf(view);
  // Each list starts fresh (filter, selection, queue) when the user moves to another one.
  return <PaperList key={listKey} listKey={listKey} />;
}

function PaperList({ listKey }: { listKey: string }) {
  const ws = useWorkspace();
  const { view, paperListCache: cache } = ws;
  const isFavorites = view.kind === 'favorites';
  const groupId = view.kind === 'group' ? view.groupId : null;
  const group = groupId === null ? undefined : ws.groups.find((candidate) => candidate.id === groupId);

  const [rows, setRowsState] = useState<Paper[]>(() => cache.get(listKey) ?? []);
  const [hadCache] = useState(() => cache.has(listKey));
  const [loaded, setLoaded] = useState(false);
  // The last load's failure; with nothing to show, the view says so instead of "no files".
  const [loadFailure, setLoadFailure] = useState<string | null>(null);
  const [reloadToken, setReloadToken] = useState(0);
  const [refreshing, setRefreshing] = useState(false);
  const [error, showError] = useTransientMessage();
  const [status, showStatus] = useTransientMessage();
  const [columns, toggleColumn] = usePaperColumns();
  const loadSeq = useRef(0);
  const mounted = useRef(true);
  const refreshingRef = useRef(false);
  // The upload workbench, with the files it was opened with.
  const [workbench, setWorkbench] = useState<readonly File[] | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const setRows = useCallback((update: (current: Paper[]) => Paper[]) => setRowsState(update), []);

  // ---- Loading ------------------------------------------------------------------------------------
  useEffect(() => {
    const seq = ++loadSeq.current;
    // With nothing on screen yet, the first rows are painted while the rest of a long list arrives.
    const onFirstRows = hadCache
      ? undefined
      : (first: Paper[]) => {
          if (seq !== loadSeq.current || !mounted.current) return;
          setRowsState((current) => (current.length === 0 ? first : current));
        };
    const request = isFavorites
      ? library.listFavoritePapers({ onFirstRows })
      : groupId !== null
        ? library.listPapers(groupId, { onFirstRows })
        : Promise.resolve<Paper[]>([]);
    request.then(
      (papers) => {
        if (seq !== loadSeq.current || !mounted.current) return;
        cache.set(listKey, papers);
        setRowsState(papers);
        setLoadFailure(null);
        setLoaded(true);
      },
      (failure: unknown) => {
        if (seq !== loadSeq.current || !mounted.current) return;
        if (!isAbortError(failure)) {
          const message = messageOf(failure, '文献加载失败');
          showError(message);
          setLoadFailure(message);
        }
        setLoaded(true);
      },
    );
  }, [listKey, ws.dataVersion, isFavorites, groupId, cache, showError, reloadToken, hadCache]);

  // Changes after the first load (stars, moves, renames, titles) keep the cache current.
  useEffect(() => {
    if (loaded) cache.set(listKey, rows);
  }, [loaded, rows, cache, listKey]);

  const refresh = async () => {
    if (refreshingRef.current) return;
    refreshingRef.current = true;
    setRefreshing(true);
    showStatus(null);
    const startedAfter = loadSeq.current;
    const [favorites, groupRows] = await Promise.allSettled([
      ws.refreshLibrary(),
      groupId !== null && !isFavorites ? library.listPapers(groupId) : Promise.resolve<Paper[]>([]),
    ]);
    refreshingRef.current = false;
    if (!mounted.current) return;
    setRefreshing(false);
    const failed = [favorites, groupRows].find((outcome) => outcome.status === 'rejected');
    if (failed !== undefined) {
      if (!isAbortError(failed.reason)) showError(messageOf(failed.reason, '刷新失败，请重试'));
      showStatus('刷新失败，请重试');
      return;
    }
    if (loadSeq.current === startedAfter && favorites.status === 'fulfilled' && groupRows.status === 'fulfilled') {
      const papers = isFavorites ? favorites.value : groupRows.value;
      cache.clear();
      cache.set(listKey, papers);
      setRowsState(papers);
      setLoadFailure(null);
      setLoaded(true);
    }
    showStatus('文献库已刷新');
  };

  // ---- Chinese titles -----------------------------------------------------------------------------
  const titleQueue = useChineseTitleQueue({ rows, enabled: columns.includes('title_zh'), listKey }, (paper) => {
    setRowsState((current) => mergeGeneratedTitle(current, paper));
    ws.refreshUsage();
  });
  const titleGeneration = useMemo<TitleGenerationView>(
    () => ({ states: titleQueue.states, retry: titleQueue.retry }),
    [titleQueue.states, titleQueue.retry],
  );

  // ---- PDFs dropped or picked ---------------------------------------------------------------------
  const acceptsFiles = groupId !== null && !isFavorites;
  const importPdfs = (files: readonly File[], noneMessage: string) => {
    if (groupId === null) return;
    const pdfs = files.filter(isPdfFile);
    if (pdfs.length === 0) showError(noneMessage);
    else setWorkbench(pdfs);
  };
  const onWorkbenchComplete = (doneGroupId: number) => {
    setWorkbench(null);
    ws.bumpData();
    void ws.reloadGroups().catch(() => undefined);
    if (doneGroupId !== groupId) ws.setView({ kind: 'group', groupId: doneGroupId });
  };
  // File drags are claimed here so the workspace's own drop import does not run as well.
  const { hovering: dragging, handlers: dropHandlers } = useFileDrop(
    acceptsFiles,
    (files) => importPdfs(files, '请拖入 PDF 文件'),
    { claim: true },
  );

  // ---- Layout -------------------------------------------------------------------------------------
  const counts = useMemo(
    () => ({
      summarized: rows.reduce((n, row) => (row.has_summary ? n + 1 : n), 0),
      translated: rows.reduce((n, row) => (row.has_translation ? n + 1 : n), 0),
    }),
    [rows],
  );
  const insights = (
    <div className="pl-insights">
      <span className="pl-insight">{`${rows.length} 篇文献`}</span>
      <span className="pl-insight">{`${counts.summarized} 篇已总结`}</span>
      <span className="pl-insight">{`${counts.translated} 篇含译文`}</span>
      {isFavorites && <span className="pl-tip">再次点击金色星标即可取消收藏</span>}
      {acceptsFiles && <span className="pl-tip">拖入 PDF，进入上传与命名工作台</span>}
    </div>
  );

  // First rows of a list still arriving are shown; they are not cached until the whole list is here.
  const showSpinner = !loaded && !hadCache && rows.length === 0;
  let content;
  if (showSpinner) {
    content = (
      <>
        {insights}
        <div className="pl-loading">
          <GridSpinner label="正在加载文献…" showLabel />
        </div>
      </>
    );
  } else if (rows.length === 0 && loadFailure !== null) {
    content = (
      <>
        {insights}
        <div className="pl-empty pl-load-failed">
          <strong>无法加载文献库</strong>
          <p>{loadFailure}</p>
          <button type="button" className="vm-button" onClick={() => setReloadToken((token) => token + 1)}>
            重试
          </button>
        </div>
      </>
    );
  } else if (rows.length === 0) {
    content = (
      <>
        {insights}
        <div className="pl-empty">
          {isFavorites ? (
            <>
              <strong>还没有收藏的论文。</strong>
              <p>点击论文行前的星标，把重要文献收进这里。</p>
            </>
          ) : (
            <>
              <strong>这个分组还没有文件。</strong>
              {acceptsFiles && <p>点击上方「上传并整理 PDF」，或把 PDF 拖到这里。</p>}
            </>
          )}
        </div>
      </>
    );
  } else {
    content = (
      <PaperTable
        rows={rows}
        setRows={setRows}
        listKind={isFavorites ? 'favorites' : 'group'}
        groupId={groupId}
        visibleColumns={columns}
        onToggleColumn={toggleColumn}
        titleGeneration={titleGeneration}
        toolbarLead={insights}
        onError={showError}
      />
    );
  }

  const groupName = group?.name;
  return (
    <section className="pl-view" aria-busy={showSpinner || undefined} {...dropHandlers}>
      <header className="pl-header">
        <span className="pl-header-icon">
          <Icon name={isFavorites ? 'star' : group?.is_system ? 'inbox' : 'folder'} size={20} />
        </span>
        <div className="pl-heading">
          <p className="pl-eyebrow">REFERENCE LIBRARY</p>
          {isFavorites ? (
            <h2 className="pl-title">我的收藏</h2>
          ) : groupName !== undefined ? (
            <h2 className="pl-title" data-no-localize="">
              {groupName}
            </h2>
          ) : (
            <h2 className="pl-title">分组</h2>
          )}
        </div>
        {acceptsFiles && (
          <div className="pl-upload">
            <button type="button" className="vm-button vm-button-primary pl-upload-button" onClick={() => setWorkbench([])}>
              <Icon name="upload" size={16} />
              上传并整理 PDF
            </button>
            <span className="pl-upload-caption">最多 100 篇 · 可自定义命名</span>
            {groupId !== null && rows.length > 0 && <GroupExportButtons groupId={groupId} />}
          </div>
        )}
      </header>

      {titleQueue.paused && (
        <div className="pl-notice" role="status">
          <Icon name="alert" size={16} />
          <span className="pl-notice-text">{titleQueue.message}</span>
          <button type="button" className="vm-button" onClick={titleQueue.resume}>
            继续生成中文标题
          </button>
        </div>
      )}
      {error !== null && !(rows.length === 0 && loadFailure === error) && (
        <p className="pl-error" role="alert">
          {error}
        </p>
      )}

      <div className="pl-content">{content}</div>

      <footer className="pl-footer">
        <button
          type="button"
          className="vm-button pl-refresh"
          aria-label="刷新文献库"
          title="同步网页和其他设备新增的文献"
          aria-busy={refreshing || undefined}
          onClick={() => void refresh()}
        >
          <Icon name="refresh" size={15} className={refreshing ? 'pl-spin' : undefined} />
          {refreshing ? '刷新中…' : '刷新'}
        </button>
        <span className="pl-status" role="status">
          {refreshing ? '正在刷新文献库…' : status}
        </span>
      </footer>

      {workbench !== null && (
        <UploadWorkbench
          groupId={groupId}
          initialFiles={workbench}
          onClose={() => setWorkbench(null)}
          onComplete={onWorkbenchComplete}
        />
      )}

      {dragging && (
        <div className="pl-drop-overlay" aria-hidden="true">
          <Icon name="upload" size={28} />
          <span>{groupName === undefined ? '松开后整理并上传到「当前分组」' : `松开后整理并上传到「${groupName}」`}</span>
        </div>
      )}
    </section>
  );
}
