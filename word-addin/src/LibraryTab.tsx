// The "文献" tab: first-steps guide, folder tree, search with paging, and inserting citations.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { citeApi, serviceOrigin, type GroupRecord, type PaperCard } from './api';
import { openInBrowser } from './office';
import { LatestOnly, SearchCache, searchKey, type SearchPage } from './searchCache';

const guideKey = 'vmr.wordGuideDismissed.v1';

function Guide() {
  const [shown, setShown] = useState(() => {
    try {
      return window.localStorage.getItem(guideKey) !== '1';
    } catch {
      return true;
    }
  });
  if (!shown) return null;
  const dismiss = () => {
    try {
      window.localStorage.setItem(guideKey, '1');
    } catch {
      // shown again next time
    }
    setShown(false);
  };
  return (
    <section className="guide">
      <h2>三步插入第一条引用</h2>
      <ol>
        <li>在“引用”页选择引用样式（默认 GB/T 7714）。</li>
        <li>把光标放在正文需要引用的句子末尾。</li>
        <li>在下方找到文献，点“插入引用”；勾选“多选”可合并为一处。</li>
      </ol>
      <p className="muted small">参考文献会自动生成在文末，并随插入和删除自动重新编号。</p>
      <button type="button" onClick={dismiss}>
        不再显示
      </button>
    </section>
  );
}

type TreeNode = { group: GroupRecord; children: TreeNode[]; count: number };

/** Groups as a tree with the paper count of each subtree; a group met again on its own path counts 0. */
export function groupTree(groups: GroupRecord[]): TreeNode[] {
  const byParent = new Map<number | null, GroupRecord[]>();
  for (const group of groups) byParent.set(group.parent_id, [...(byParent.get(group.parent_id) ?? []), group]);
  const ids = new Set(groups.map((group) => group.id));
  const build = (group: GroupRecord, path: Set<number>): TreeNode => {
    if (path.has(group.id)) return { group, children: [], count: 0 };
    const next = new Set(path).add(group.id);
    const children = (byParent.get(group.id) ?? []).map((child) => build(child, next));
    return { group, children, count: group.paper_count + children.reduce((sum, child) => sum + child.count, 0) };
  };
  return groups.filter((group) => group.parent_id === null || !ids.has(group.parent_id)).map((group) => build(group, new Set()));
}

function FolderTree({ nodes, depth, onChoose }: { nodes: TreeNode[]; depth: number; onChoose: (group: GroupRecord) => void }) {
  const [open, setOpen] = useState<Record<number, boolean>>({});
  return (
    <ul className="tree">
      {nodes.map((node) => (
        <li key={node.group.id}>
          <div className="tree-row" style={{ paddingLeft: depth * 14 }}>
            {node.children.length > 0 ? (
              <button
                type="button"
                className="twisty"
                aria-label={open[node.group.id] ? '收起文件夹' : '展开文件夹'}
                onClick={() => setOpen((state) => ({ ...state, [node.group.id]: !state[node.group.id] }))}
              >
                {open[node.group.id] ? '▾' : '▸'}
              </button>
            ) : (
              <span className="twisty" />
            )}
            <button type="button" className="folder" onClick={() => onChoose(node.group)}>
              <span data-user-content>{node.group.name}</span> <span className="muted">{node.count}</span>
            </button>
          </div>
          {open[node.group.id] && <FolderTree nodes={node.children} depth={depth + 1} onChoose={onChoose} />}
        </li>
      ))}
    </ul>
  );
}

export function authorLine(authors: string[] | null): string {
  const list = authors ?? [];
  if (list.length === 0) return '未知作者';
  return list.length > 3 ? `${list.slice(0, 3).join(', ')} 等` : list.join(', ');
}

type Props = { inserting: boolean; onInsert: (papers: PaperCard[]) => Promise<boolean> };

export function LibraryTab({ inserting, onInsert }: Props) {
  const cache = useRef(new SearchCache());
  const latest = useRef(new LatestOnly());
  const [typed, setTyped] = useState('');
  const [query, setQuery] = useState('');
  const [group, setGroup] = useState<GroupRecord | null>(null);
  const [groups, setGroups] = useState<GroupRecord[]>([]);
  const [treeOpen, setTreeOpen] = useState(true);
  const [pages, setPages] = useState<SearchPage[]>([]);
  const [state, setState] = useState<'loading' | 'more' | 'idle' | 'error'>('loading');
  const [error, setError] = useState('');
  const [ticked, setTicked] = useState<PaperCard[]>([]);
  const [insertingId, setInsertingId] = useState<number | null>(null);

  useEffect(() => {
    citeApi.groups().then(setGroups, () => undefined);
  }, []);
  useEffect(() => {
    const timer = window.setTimeout(() => setQuery(typed), 300);
    return () => window.clearTimeout(timer);
  }, [typed]);

  const load = useCallback(
    async (page: number) => {
      const groupId = group?.id ?? null;
      const key = searchKey('all', query, groupId, page);
      const isLatest = latest.current.begin();
      const cached = cache.current.get(key);
      const apply = (result: SearchPage) => {
        setPages((current) => (page === 1 ? [result] : [...current.slice(0, page - 1), result]));
        setState('idle');
      };
      if (cached !== undefined) return apply(cached);
      setState(page === 1 ? 'loading' : 'more');
      try {
        const result = await citeApi.search(query.trim(), groupId, page);
        cache.current.set(key, result);
        if (isLatest()) apply(result);
      } catch (failure) {
        if (!isLatest()) return;
        setError(failure instanceof Error && failure.message !== '' ? failure.message : '搜索失败');
        setState('error');
      }
    },
    [query, group],
  );
  useEffect(() => {
    void load(1);
  }, [load]);

  const items = useMemo(() => pages.flatMap((page) => page.items), [pages]);
  const total = pages[0]?.total ?? 0;
  const tree = useMemo(() => groupTree(groups), [groups]);
  const choose = (chosen: GroupRecord | null) => {
    setGroup(chosen);
    setTreeOpen(false);
  };
  const insert = async (papers: PaperCard[], cardId: number | null) => {
    if (inserting) return;
    setInsertingId(cardId);
    const done = await onInsert(papers);
    setInsertingId(null);
    if (done && cardId === null) setTicked([]);
  };
  const toggle = (paper: PaperCard) =>
    setTicked((current) => (current.some((p) => p.id === paper.id) ? current.filter((p) => p.id !== paper.id) : [...current, paper]));
  const viewPdf = (paper: PaperCard) =>
    citeApi
      .fileTicket(paper.id)
      .then(({ ticket }) => openInBrowser(`${serviceOrigin()}/api/papers/${paper.id}/file?ticket=${encodeURIComponent(ticket)}`))
      .catch(() => undefined);

  return (
    <div className="library">
      <Guide />
      <input className="search" type="search" placeholder="搜索文献…" aria-label="搜索文献…" value={typed} onChange={(e) => setTyped(e.target.value)} />
      {treeOpen ? (
        <div className="folders">
          <button type="button" className="folder" onClick={() => choose(null)}>
            全部文献
          </button>
          <FolderTree nodes={tree} depth={0} onChoose={choose} />
        </div>
      ) : (
        <button type="button" className="folder-choice" onClick={() => setTreeOpen(true)}>
          <span data-user-content>{group?.name ?? '全部文献'}</span> <span className="muted small">点击更换文件夹</span>
        </button>
      )}
      {ticked.length > 0 && (
        <div className="merge-bar">
          <span>{`已选 ${ticked.length} 篇，将合并为一处引用`}</span>
          <button type="button" onClick={() => setTicked([])}>
            清除
          </button>
          <button type="button" className="primary" disabled={inserting} onClick={() => void insert(ticked, null)}>
            {inserting && insertingId === null ? '插入中…' : '插入合并引用'}
          </button>
        </div>
      )}
      {state === 'loading' && <p className="muted">搜索中…</p>}
      {state === 'error' && (
        <p className="error" role="alert">
          {error}{' '}
          <button type="button" onClick={() => void load(pages.length + 1 > 1 && items.length > 0 ? pages.length + 1 : 1)}>
            重试
          </button>
        </p>
      )}
      {state !== 'loading' && state !== 'error' && items.length === 0 && (
        <div className="empty">
          {query.trim() !== '' || group !== null ? (
            <>
              <p>未找到匹配的文献</p>
              <p className="muted small">换个关键词或文件夹试试</p>
            </>
          ) : (
            <p>你的文献库还是空的</p>
          )}
        </div>
      )}
      {items.length > 0 && <p className="muted small">{`共 ${total} 篇`}</p>}
      <ul className="cards">
        {items.map((paper) => (
          <li
            key={paper.id}
            className="card"
            tabIndex={0}
            title="双击或按 Enter 插入引用"
            onDoubleClick={() => void insert([paper], paper.id)}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && event.target === event.currentTarget) void insert([paper], paper.id);
            }}
          >
            <div className="card-title" data-user-content>
              {paper.title?.trim() || paper.filename}
            </div>
            <div className="muted small" data-user-content>
              {authorLine(paper.authors)}
            </div>
            <div className="muted small" data-user-content>
              {[paper.year, paper.journal].filter((part) => part !== null && part !== '').join(' · ')}
            </div>
            <div className="card-actions">
              <button type="button" className="primary" disabled={inserting} onClick={() => void insert([paper], paper.id)}>
                {inserting && insertingId === paper.id ? '插入中…' : '插入引用'}
              </button>
              <button type="button" onClick={() => void viewPdf(paper)}>
                查看 PDF
              </button>
              <label>
                <input type="checkbox" checked={ticked.some((p) => p.id === paper.id)} onChange={() => toggle(paper)} /> 多选
              </label>
            </div>
          </li>
        ))}
      </ul>
      {items.length > 0 &&
        (items.length < total ? (
          <button type="button" disabled={state === 'more'} onClick={() => void load(pages.length + 1)}>
            {state === 'more' ? '加载中…' : '加载更多'}
          </button>
        ) : (
          <p className="muted small">已经到底啦</p>
        ))}
    </div>
  );
}
