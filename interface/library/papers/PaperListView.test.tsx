// The paper list against a fake service that keeps its own records, so reloads after each action show
// what the service holds.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, json } from '../../foundation/api/testing/fakeService';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import type { Paper } from '../records';
import type { WorkspaceSelection, WorkspaceView } from '../workspace/context';
import { PaperListView } from './PaperListView';
import { group, makeCalls, paper, WorkspaceHarness } from './testing/workspaceHarness';

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
const fetchMock = vi.mocked(serviceFetch);

const groups = [group({ id: 1, name: '机器学习' }), group({ id: 2, name: '待读' }), group({ id: 3, name: '综述' })];

/** A service holding `initial`; ids in `failing` refuse deletes, moves and favourite changes. */
function fakeLibrary(initial: Paper[], failing: ReadonlySet<number> = new Set()) {
  const papers = new Map(initial.map((record) => [record.id, { ...record }]));
  const service = fakeService(fetchMock, {
    'GET /api/groups/1/papers': () => json([...papers.values()].filter((record) => record.group_id === 1)),
    'GET /api/library/favorites': () => json([...papers.values()].filter((record) => record.is_favorite)),
  });
  const refuse = () => json({ detail: '服务暂时不可用' }, 500);
  for (const id of papers.keys()) {
    service.route(`DELETE /api/papers/${id}`, () => {
      if (failing.has(id)) return refuse();
      papers.delete(id);
      return new Response(null, { status: 204 });
    });
    service.route(`PATCH /api/papers/${id}`, (request) => {
      if (failing.has(id)) return refuse();
      const record = papers.get(id) as Paper;
      Object.assign(record, request.body);
      return json(record);
    });
    service.route(`PATCH /api/papers/${id}/favorite`, (request) => {
      if (failing.has(id)) return refuse();
      (papers.get(id) as Paper).is_favorite = (request.body as { is_favorite: boolean }).is_favorite;
      return json({ ok: true });
    });
  }
  return { service, papers };
}

function renderList(view: WorkspaceView, selected: WorkspaceSelection = null) {
  const calls = makeCalls(groups);
  const utils = render(
    <WorkspaceHarness calls={calls} groups={groups} initialView={view} initialSelected={selected}>
      <PaperListView />
    </WorkspaceHarness>,
  );
  return { calls, ...utils };
}

/** File names of the rendered rows, from their labels. */
const shownNames = () =>
  [...document.querySelectorAll<HTMLTableRowElement>('tr.pl-row')].map(
    (row) => /^打开「(.*)」阅读$/.exec(row.getAttribute('aria-label') ?? '')?.[1],
  );
/** Ids of the rendered rows named "paper-<id>.pdf". */
const shownIds = () => shownNames().map((name) => Number(/^paper-(\d+)\.pdf$/.exec(name ?? '')?.[1]));
const rowOf = (filename: string) => screen.getByRole('row', { name: `打开「${filename}」阅读` });
const alertText = () => screen.getByRole('alert').textContent;
const search = (query: string) =>
  fireEvent.change(screen.getByRole('searchbox', { name: '搜索文件名、标题、中文标题、作者或 DOI' }), {
    target: { value: query },
  });

/** A group of three papers, two of them named with "alpha", rendered and listed. */
async function renderAlphaBeta() {
  fakeLibrary([
    paper({ id: 1, filename: 'alpha.pdf' }),
    paper({ id: 2, filename: 'beta.pdf' }),
    paper({ id: 3, filename: 'alphabet.pdf' }),
  ]);
  renderList({ kind: 'group', groupId: 1 });
  await waitFor(() => expect(shownNames()).toEqual(['alpha.pdf', 'beta.pdf', 'alphabet.pdf']));
}

/** An IntersectionObserver the test triggers by hand. */
class FakeIntersectionObserver {
  static live: FakeIntersectionObserver[] = [];
  readonly targets: Element[] = [];
  constructor(
    readonly callback: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit,
  ) {
    FakeIntersectionObserver.live.push(this);
  }
  observe(target: Element) {
    this.targets.push(target);
  }
  disconnect() {
    FakeIntersectionObserver.live = FakeIntersectionObserver.live.filter((observer) => observer !== this);
  }
  unobserve() {}
  takeRecords() {
    return [];
  }
  static comeIntoView() {
    for (const observer of FakeIntersectionObserver.live) {
      const entries = observer.targets.map((target) => ({ target, isIntersecting: true }));
      observer.callback(entries as unknown as IntersectionObserverEntry[], observer as unknown as IntersectionObserver);
    }
  }
}

beforeEach(() => {
  localStorage.clear();
  FakeIntersectionObserver.live = [];
});

afterEach(() => vi.useRealTimers());

describe('PaperListView', () => {
  it('lists 200 rows, adds 200 per step, and starts over at 200 when the query changes', async () => {
    vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver);
    localStorage.setItem('ws.paperCols', '["year"]');
    fakeLibrary(Array.from({ length: 450 }, (_, index) => paper({ id: index + 1, group_id: 1 })));
    renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(screen.getByText('正在显示 200 / 450 篇，加载更多')).toBeTruthy());
    expect(screen.getByText('450 篇文献')).toBeTruthy();
    expect(shownIds()[0]).toBe(1);
    await waitFor(() => expect(FakeIntersectionObserver.live[0]?.options.rootMargin).toBe('600px 0px'));

    fireEvent.click(screen.getByText('正在显示 200 / 450 篇，加载更多'));
    expect(screen.getByText('正在显示 400 / 450 篇，加载更多')).toBeTruthy();
    act(() => FakeIntersectionObserver.comeIntoView());
    expect(screen.queryByText(/加载更多/)).toBeNull();

    search('paper');
    expect(screen.getByText('正在显示 200 / 450 篇，加载更多')).toBeTruthy();
    expect(screen.getByText('450 条结果')).toBeTruthy();
    // Hundreds of rows in the test document are slow on a busy machine.
  }, 60_000);

  it('select-all takes the filtered rows only, and clearing the filter keeps the selection', async () => {
    await renderAlphaBeta();
    expect(screen.getByText('选择文献后可批量整理')).toBeTruthy();
    search('ALPHA');
    fireEvent.click(screen.getByRole('checkbox', { name: '全选' }));
    expect(screen.getByText('已选择 2 篇')).toBeTruthy();
    expect(screen.getByRole('checkbox', { name: '全不选' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: '清除搜索' }));
    expect(shownNames()).toEqual(['alpha.pdf', 'beta.pdf', 'alphabet.pdf']);
    expect(screen.getByText('已选择 2 篇')).toBeTruthy();
    const header = screen.getByRole('checkbox', { name: '全选' }) as HTMLInputElement;
    expect(header.indeterminate).toBe(true);
    expect((screen.getByRole('checkbox', { name: '选择「beta.pdf」' }) as HTMLInputElement).checked).toBe(false);
  });

  it('bulk delete with one failure applies the rest and reports both counts', async () => {
    const { service } = fakeLibrary([paper({ id: 1 }), paper({ id: 2 }), paper({ id: 3 })], new Set([2]));
    const { calls } = renderList({ kind: 'group', groupId: 1 }, { kind: 'paper-preview', id: 3 });
    await waitFor(() => expect(shownIds()).toEqual([1, 2, 3]));
    fireEvent.click(screen.getByRole('checkbox', { name: '全选' }));
    fireEvent.click(screen.getByRole('button', { name: '删除' }));
    const dialog = screen.getByRole('dialog', { name: '删除 3 篇文献？' });
    expect(within(dialog).getByText('已选择的文献')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '删除' }));

    await waitFor(() => expect(alertText()).toBe('2 篇已删除，1 篇删除失败，请重试。'));
    expect(service.requests.filter((request) => request.method === 'DELETE')).toHaveLength(3);
    await waitFor(() => expect(shownIds()).toEqual([2]));
    expect(calls.closePaper.mock.calls.map(([id]) => id).sort()).toEqual([1, 3]);
    expect(calls.selected).toBeNull();
    expect(calls.bumps).toBe(1);
    expect(calls.reloadGroups).toHaveBeenCalledTimes(1);
    expect(screen.getByText('已选择 1 篇')).toBeTruthy();
  });

  it('bulk move from the favourites keeps the rows and offers every group', async () => {
    const { service, papers } = fakeLibrary([
      paper({ id: 5, group_id: 1, is_favorite: true }),
      paper({ id: 4, group_id: 3, is_favorite: true }),
    ]);
    renderList({ kind: 'favorites' });
    await waitFor(() => expect(shownIds()).toEqual([5, 4]));
    fireEvent.click(screen.getByRole('checkbox', { name: '全选' }));
    const picker = screen.getByRole('combobox', { name: '移动到…' });
    expect(within(picker).getAllByRole('option').map((option) => option.textContent)).toEqual([
      '移动到…',
      '机器学习',
      '待读',
      '综述',
    ]);
    const move = screen.getByRole('button', { name: '移动' }) as HTMLButtonElement;
    expect(move.disabled).toBe(true);
    fireEvent.change(picker, { target: { value: '2' } });
    fireEvent.click(move);

    await waitFor(() => expect(service.to('PATCH /api/papers/4')).toHaveLength(1));
    expect(service.to('PATCH /api/papers/5')[0]?.body).toEqual({ group_id: 2 });
    await waitFor(() => expect(papers.get(4)?.group_id).toBe(2));
    await waitFor(() => expect(service.to('GET /api/library/favorites')).toHaveLength(2));
    expect(shownIds()).toEqual([5, 4]);
  });

  it('bulk move in a group leaves out that group and removes the moved rows', async () => {
    fakeLibrary([paper({ id: 1 }), paper({ id: 2 })]);
    renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(shownIds()).toEqual([1, 2]));
    fireEvent.click(screen.getByRole('checkbox', { name: '选择「paper-1.pdf」' }));
    const picker = screen.getByRole('combobox', { name: '移动到…' });
    expect(within(picker).queryByRole('option', { name: '机器学习' })).toBeNull();
    fireEvent.change(picker, { target: { value: '3' } });
    fireEvent.click(screen.getByRole('button', { name: '移动' }));
    await waitFor(() => expect(shownIds()).toEqual([2]));
  });

  it('unfavouriting in the favourites removes the row at once; a failure puts it back in id order', async () => {
    const { service } = fakeLibrary(
      [4, 5, 3].map((id) => paper({ id, is_favorite: true })),
      new Set([5]),
    );
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    service.route('PATCH /api/papers/5/favorite', async () => {
      await held;
      return json({ detail: '服务暂时不可用' }, 500);
    });
    renderList({ kind: 'favorites' });
    await waitFor(() => expect(shownIds()).toEqual([4, 5, 3]));
    const star = screen.getByRole('button', { name: '取消收藏「paper-5.pdf」' });
    expect(star.getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(star);
    expect(shownIds()).toEqual([4, 3]);
    release();
    await waitFor(() => expect(shownIds()).toEqual([5, 4, 3]));
    expect(alertText()).toBe('收藏状态保存失败，请重试');
  });

  it('starring in a group flips the star and asks the workspace to reload', async () => {
    const { service } = fakeLibrary([paper({ id: 1 })]);
    const { calls } = renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(shownIds()).toEqual([1]));
    fireEvent.click(screen.getByRole('button', { name: '收藏「paper-1.pdf」' }));
    expect(screen.getByRole('button', { name: '取消收藏「paper-1.pdf」' })).toBeTruthy();
    await waitFor(() => expect(calls.bumps).toBe(1));
    expect(service.to('PATCH /api/papers/1/favorite')[0]?.body).toEqual({ is_favorite: true });
  });

  it('opens, previews and deletes single rows', async () => {
    fakeLibrary([paper({ id: 1, title: 'One' }), paper({ id: 2 })]);
    const { calls } = renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(shownIds()).toEqual([1, 2]));
    fireEvent.keyDown(rowOf('paper-1.pdf'), { key: 'Enter' });
    expect(calls.openPaper).toHaveBeenCalledWith({ id: 1, filename: 'paper-1.pdf', title: 'One' });
    fireEvent.click(screen.getByRole('checkbox', { name: '选择「paper-2.pdf」' }));
    expect(calls.openPaper).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByRole('button', { name: '快速预览「paper-1.pdf」' }));
    expect(calls.selected).toEqual({ kind: 'paper-preview', id: 1 });
    expect(rowOf('paper-1.pdf').classList.contains('pl-row-active')).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: '删除「paper-1.pdf」' }));
    const dialog = screen.getByRole('dialog', { name: '删除这篇文献？' });
    expect(within(dialog).getByText('paper-1.pdf')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '删除' }));
    await waitFor(() => expect(shownIds()).toEqual([2]));
    expect(calls.closePaper).toHaveBeenCalledWith(1);
    expect(calls.selected).toBeNull();
  });

  it('opens the upload workbench with the dropped PDFs, or empty from the button, and refuses other files', async () => {
    fakeLibrary([]);
    const { calls } = renderList({ kind: 'group', groupId: 1 });
    await screen.findByText('这个分组还没有文件。');
    const view = document.querySelector('.pl-view') as HTMLElement;
    const pdf = new File(['%PDF'], 'Paper.PDF', { type: '' });
    const text = new File(['x'], 'notes.txt', { type: 'text/plain' });
    const outer = vi.fn();
    document.addEventListener('drop', outer);

    fireEvent.dragEnter(view, { dataTransfer: { types: ['Files'], files: [pdf, text] } });
    expect(screen.getByText('松开后整理并上传到「机器学习」')).toBeTruthy();
    fireEvent.drop(view, { dataTransfer: { types: ['Files'], files: [pdf, text] } });
    const workbench = screen.getByRole('dialog', { name: '批量上传并改名' });
    expect(within(workbench).getByText('Paper.PDF')).toBeTruthy();
    expect(within(workbench).queryByText('notes.txt')).toBeNull();
    expect((within(workbench).getByLabelText('保存到分组') as HTMLSelectElement).value).toBe('1');
    expect(calls.importFiles).not.toHaveBeenCalled();
    expect(outer).not.toHaveBeenCalled();
    expect(screen.queryByText(/松开后整理并上传到/)).toBeNull();
    fireEvent.click(within(workbench).getByRole('button', { name: '关闭上传工作台' }));
    expect(screen.queryByRole('dialog', { name: '批量上传并改名' })).toBeNull();

    fireEvent.drop(view, { dataTransfer: { types: ['Files'], files: [text] } });
    expect(alertText()).toBe('请拖入 PDF 文件');
    expect(screen.queryByRole('dialog', { name: '批量上传并改名' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: '上传并整理 PDF' }));
    const empty = screen.getByRole('dialog', { name: '批量上传并改名' });
    expect(within(empty).getByText('选择文件后，队列会立即显示在这里')).toBeTruthy();
    document.removeEventListener('drop', outer);
  });

  it('leaves file drops on the favourites to the workspace', async () => {
    fakeLibrary([]);
    renderList({ kind: 'favorites' });
    await screen.findByText('还没有收藏的论文。');
    const outer = vi.fn();
    document.addEventListener('drop', outer);
    fireEvent.drop(document.querySelector('.pl-view') as HTMLElement, { dataTransfer: { types: ['Files'], files: [] } });
    expect(outer).toHaveBeenCalledTimes(1);
    document.removeEventListener('drop', outer);
  });

  it('a failed first load says so instead of showing an empty group, and retries', async () => {
    const { service } = fakeLibrary([paper({ id: 1 })]);
    service.route('GET /api/groups/1/papers', () => json({ detail: '服务暂时不可用' }, 503));
    renderList({ kind: 'group', groupId: 1 });
    await screen.findByText('无法加载文献库');
    expect(screen.getByText('服务暂时不可用')).toBeTruthy();
    expect(screen.queryByText('这个分组还没有文件。')).toBeNull();
    service.route('GET /api/groups/1/papers', () => json([paper({ id: 1 })]));
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    await waitFor(() => expect(shownIds()).toEqual([1]));
  });

  it('refreshes through the workspace and the group list', async () => {
    const { papers } = fakeLibrary([paper({ id: 1 })]);
    const { calls } = renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(shownIds()).toEqual([1]));
    papers.set(2, paper({ id: 2 }));
    fireEvent.click(screen.getByRole('button', { name: '刷新文献库' }));
    expect(screen.getByText('正在刷新文献库…')).toBeTruthy();
    await waitFor(() => expect(screen.getByText('文献库已刷新')).toBeTruthy());
    expect(calls.refreshLibrary).toHaveBeenCalledTimes(1);
    expect(shownIds()).toEqual([1, 2]);

    calls.refreshLibrary.mockRejectedValueOnce(new Error('网络连接异常'));
    fireEvent.click(screen.getByRole('button', { name: '刷新文献库' }));
    await waitFor(() => expect(alertText()).toBe('网络连接异常'));
    expect(screen.getByText('刷新失败，请重试')).toBeTruthy();
  });

  it('generates missing Chinese titles only while their column is shown', async () => {
    const { service } = fakeLibrary([paper({ id: 1, title_zh: null }), paper({ id: 2, title_zh: '已有' })]);
    service.route('POST /api/papers/1/title-zh/generate', () => json(paper({ id: 1, title_zh: '生成的标题' })));
    const { calls } = renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(shownIds()).toEqual([1, 2]));
    expect(service.to('POST /api/papers/1/title-zh/generate')).toHaveLength(0);

    fireEvent.click(screen.getByRole('button', { name: '显示列' }));
    fireEvent.click(screen.getByRole('checkbox', { name: '标题(中文)' }));
    await screen.findByText('生成的标题');
    expect(service.to('POST /api/papers/1/title-zh/generate')).toHaveLength(1);
    expect(calls.refreshUsage).toHaveBeenCalled();
    expect(JSON.parse(localStorage.getItem('ws.paperCols') ?? '[]')).toEqual(['filename', 'title', 'title_zh', 'year', 'status']);
  });
});

describe('row menu and dialogs', () => {
  async function openMenuItem(item: string) {
    fireEvent.contextMenu(rowOf('paper-1.pdf'), { clientX: 100, clientY: 120 });
    fireEvent.click(screen.getByRole('menuitem', { name: item }));
    return screen.getByRole('dialog');
  }

  it('renames: the suffix is normalised, slashes are refused, the tab follows', async () => {
    const { service } = fakeLibrary([paper({ id: 1 })]);
    const { calls } = renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(shownIds()).toEqual([1]));
    const dialog = await openMenuItem('重命名');
    const input = within(dialog).getByLabelText('新文件名') as HTMLInputElement;
    expect(input.value).toBe('paper-1');
    expect(input.maxLength).toBe(251);

    fireEvent.change(input, { target: { value: 'a/b' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '保存名称' }));
    expect(within(dialog).getByRole('alert').textContent).toBe('文件名不能包含 / 或 \\');
    fireEvent.change(input, { target: { value: ' report.PDF ' } });
    expect(within(dialog).queryByRole('alert')).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: '保存名称' }));

    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(service.to('PATCH /api/papers/1').map((request) => request.body)).toEqual([{ filename: 'report.pdf' }]);
    expect(calls.renameOpenPaper).toHaveBeenCalledWith(1, 'report.pdf');
    await screen.findByRole('row', { name: '打开「report.pdf」阅读' });
  });

  it('refuses a Chinese title of spaces and keeps the dialog open on a failure', async () => {
    const { service } = fakeLibrary([paper({ id: 1 })], new Set([1]));
    renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(shownIds()).toEqual([1]));
    const dialog = await openMenuItem('编辑中文标题');
    const input = within(dialog).getByLabelText('标题(中文)');
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '保存标题' }));
    expect(within(dialog).getByRole('alert').textContent).toBe('请输入中文标题');
    expect(service.to('PATCH /api/papers/1')).toHaveLength(0);

    fireEvent.change(input, { target: { value: '注意力机制' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '保存标题' }));
    await waitFor(() => expect(within(dialog).getByRole('alert').textContent).toBe('服务暂时不可用'));
    expect(service.to('PATCH /api/papers/1')[0]?.body).toEqual({ title_zh: '注意力机制' });
  });

  it('opens from the keyboard beside the row and closes on Escape', async () => {
    fakeLibrary([paper({ id: 1 })]);
    renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(shownIds()).toEqual([1]));
    const row = rowOf('paper-1.pdf');
    row.focus();
    fireEvent.keyDown(row, { key: 'F10', shiftKey: true });
    const menu = screen.getByRole('menu');
    expect([menu.style.left, menu.style.top]).toEqual(['42px', '28px']);
    fireEvent.keyDown(document.activeElement as Element, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(row);
  });
});

describe('PaperListView with a large group', () => {
  const many = (count: number) => Array.from({ length: count }, (_, index) => paper({ id: index + 1, group_id: 1 }));
  const focusedName = () => document.activeElement?.getAttribute('aria-label');

  it('renders only the rows near the visible area, and selecting all takes every row', async () => {
    localStorage.setItem('ws.paperCols', '["year"]');
    fakeLibrary(many(10_000));
    renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(screen.getByText('正在显示 200 / 10000 篇，加载更多')).toBeTruthy());
    expect(shownIds().length).toBeLessThan(80);

    fireEvent.click(screen.getByRole('checkbox', { name: '全选' }));
    expect(screen.getByText('已选择 10000 篇')).toBeTruthy();
    expect(screen.getByRole('checkbox', { name: '全不选' })).toBeTruthy();
    expect((screen.getByRole('checkbox', { name: '选择「paper-1.pdf」' }) as HTMLInputElement).checked).toBe(true);
  });

  it('counts the matches of a filter over all rows, not the rendered ones', async () => {
    fakeLibrary(many(3_000));
    renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(screen.getByText('3000 篇文献')).toBeTruthy());
    // paper-1.pdf, paper-10..19, paper-100..199, paper-1000..1999
    search('paper-1');
    expect(screen.getByText('1111 条结果')).toBeTruthy();
    expect(screen.getByText('正在显示 200 / 1111 篇，加载更多')).toBeTruthy();
  });

  it.each([
    { name: 'down past the rendered rows', from: 1, keys: Array(60).fill('ArrowDown'), want: 61 },
    { name: 'down past the listed rows, which grow by a step', from: 1, keys: ['End'], want: 450 },
    { name: 'back up to the first row', from: 1, keys: ['End', 'Home'], want: 1 },
    { name: 'up from the first row stays put', from: 1, keys: ['ArrowUp'], want: 1 },
  ])('moves the focus with the keyboard $name', async ({ from, keys, want }) => {
    fakeLibrary(many(450));
    renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(shownIds()[0]).toBe(1));
    rowOf(`paper-${from}.pdf`).focus();
    for (const key of keys) fireEvent.keyDown(document.activeElement as Element, { key });
    expect(focusedName()).toBe(`打开「paper-${want}.pdf」阅读`);
    if (want > 200) expect(screen.queryByText(/正在显示 200 \//)).toBeNull();
  });

  it('stores a dragged column width once, when the drag ends', async () => {
    localStorage.setItem('ws.paperCols', '["year"]');
    fakeLibrary(many(3));
    renderList({ kind: 'group', groupId: 1 });
    await waitFor(() => expect(shownIds()).toEqual([1, 2, 3]));
    const writes = vi.spyOn(Storage.prototype, 'setItem');
    const grip = screen.getByRole('separator', { name: '拖动调整列宽' });
    fireEvent.pointerDown(grip, { clientX: 100 });
    for (const clientX of [110, 130, 160]) fireEvent.pointerMove(window, { clientX });
    fireEvent.pointerUp(window, { clientX: 160 });
    const stored = writes.mock.calls.filter(([key]) => key === 'ws.paperColW');
    writes.mockRestore();
    expect(stored).toHaveLength(1);
    expect(JSON.parse(stored[0]![1])).toEqual({ year: 72 + 60 });
  });

  it('keeps the focus on its paper when a filter moves the row', async () => {
    await renderAlphaBeta();
    rowOf('alphabet.pdf').focus();
    search('alpha');
    expect(shownNames()).toEqual(['alpha.pdf', 'alphabet.pdf']);
    expect(focusedName()).toBe('打开「alphabet.pdf」阅读');
  });
});
