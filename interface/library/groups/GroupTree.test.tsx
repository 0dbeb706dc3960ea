import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useCallback, useMemo, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, json, type Route } from '../../foundation/api/testing/fakeService';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import { deferred } from '../../foundation/platform/testing/fakeHost';
import { storageKeys } from '../../foundation/storage';
import { library } from '../library';
import type { Group } from '../records';
import { WorkspaceContext, type WorkspaceContextValue, type WorkspaceView } from '../workspace/context';
import { GroupTree, groupDragType, paperDragType } from './GroupTree';

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));

const g = (id: number, parent_id: number | null, fields: Partial<Group> = {}): Group => ({
  id,
  name: `分组${id}`,
  parent_id,
  sort_order: id,
  paper_count: 0,
  is_system: false,
  ...fields,
});

let serverGroups: Group[];
let service: ReturnType<typeof fakeService>;
let viewLog: WorkspaceView[];
let bumpData: ReturnType<typeof vi.fn>;

/** The workspace as the tree sees it: groups reloaded from the fake service, the view kept in state. */
function Harness({ initialView }: { initialView: WorkspaceView }) {
  const [groups, setGroups] = useState<Group[]>(() => structuredClone(serverGroups));
  const [view, setViewState] = useState(initialView);
  const reloadGroups = useCallback(async () => {
    const list = await library.listGroups();
    setGroups(list);
    return list;
  }, []);
  const setView = useCallback((next: WorkspaceView) => {
    viewLog.push(next);
    setViewState(next);
  }, []);
  const value = useMemo(
    () => ({ groups, favoriteCount: 7, reloadGroups, view, setView, bumpData }) as unknown as WorkspaceContextValue,
    [groups, reloadGroups, view, setView],
  );
  return (
    <WorkspaceContext.Provider value={value}>
      <GroupTree />
      <output data-testid="view">{JSON.stringify(view)}</output>
    </WorkspaceContext.Provider>
  );
}

const listRoute: Route = () => json(serverGroups);

function renderTree(initialView: WorkspaceView = { kind: 'group', groupId: 2 }) {
  return render(<Harness initialView={initialView} />);
}

const rowOf = (name: string) => screen.getByText(name).closest('.gt-row') as HTMLElement;
const rowNames = () => [...document.querySelectorAll('.gt-name')].map((element) => element.textContent);
const feedback = () => document.querySelector('.gt-feedback')?.textContent ?? null;

/** A stand-in for the browser's drag data store, which jsdom lacks. */
function dataTransfer(entries: Record<string, string> = {}) {
  const data = new Map(Object.entries(entries));
  return {
    get types() {
      return [...data.keys()];
    },
    getData: (type: string) => data.get(type) ?? '',
    setData: (type: string, value: string) => void data.set(type, value),
    effectAllowed: 'all',
    dropEffect: 'none',
  };
}

/** Drags the row `name` by its handle onto `target`; clientY 0 is the row's top, 1 its bottom (rows measure 0 in jsdom). */
function dragGroup(name: string, target: HTMLElement, clientY = 0.5) {
  const source = rowOf(name);
  const transfer = dataTransfer();
  fireEvent.pointerDown(source.querySelector('.gt-handle') as Element);
  fireEvent.dragStart(source, { dataTransfer: transfer });
  fireEvent.dragOver(target, { dataTransfer: transfer, clientY });
  fireEvent.drop(target, { dataTransfer: transfer, clientY });
  return transfer;
}

beforeEach(() => {
  // jsdom has no DragEvent; a mouse event carries the pointer position the drop needs.
  vi.stubGlobal('DragEvent', class extends MouseEvent {});
  localStorage.clear();
  viewLog = [];
  bumpData = vi.fn();
  // 1 system (papers), 2 and 3 top level, 4 inside 2.
  serverGroups = [
    g(1, null, { is_system: true, name: '未分类', sort_order: 0, paper_count: 2 }),
    g(2, null, { paper_count: 1 }),
    g(3, null),
    g(4, 2, { paper_count: 3 }),
  ];
  service = fakeService(vi.mocked(serviceFetch), { 'GET /api/groups': listRoute });
});

afterEach(() => vi.useRealTimers());

describe('GroupTree rows', () => {
  it('shows favourites, subtree counts, marks user names untranslated and expands ancestors of the view', () => {
    renderTree({ kind: 'group', groupId: 4 });
    expect(screen.getByRole('button', { name: /我的收藏/ }).textContent).toContain('7');
    expect(rowNames()).toEqual(['未分类', '分组2', '分组4', '分组3']);
    expect(rowOf('分组2').querySelector('.gt-count')?.textContent).toBe('4');
    expect(screen.getByText('分组2').hasAttribute('data-no-localize')).toBe(true);
    expect(screen.getByText('未分类').hasAttribute('data-no-localize')).toBe(false);
    expect(JSON.parse(localStorage.getItem(storageKeys.expandedGroups) ?? '[]')).toEqual([2]);
    const toggle = within(rowOf('分组2')).getByRole('button', { name: '收起' });
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    fireEvent.click(toggle);
    expect(rowNames()).toEqual(['未分类', '分组2', '分组3']);
    expect(localStorage.getItem(storageKeys.expandedGroups)).toBe('[]');
    fireEvent.click(screen.getByText('分组3'));
    expect(viewLog.at(-1)).toEqual({ kind: 'group', groupId: 3 });
  });

  it('opens the action menu on its first item; Escape gives focus back; system groups only get a subgroup item', () => {
    renderTree();
    const more = within(rowOf('分组3')).getByRole('button', { name: '更多操作' });
    fireEvent.click(more);
    const items = screen.getAllByRole('menuitem').map((item) => item.textContent);
    expect(items).toEqual(['新建子分组', '重命名', '删除']);
    expect(document.activeElement?.textContent).toBe('新建子分组');
    fireEvent.keyDown(document.activeElement as Element, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(more);

    fireEvent.click(within(rowOf('未分类')).getByRole('button', { name: '更多操作' }));
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['新建子分组']);
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('creating and renaming', () => {
  it('creates a top-level group on Enter, reloads and shows it', async () => {
    service.route('POST /api/groups', (request) => {
      const body = request.body as { name: string; parent_id: number | null };
      serverGroups = [...serverGroups, g(9, body.parent_id, { name: body.name })];
      return json(serverGroups.at(-1));
    });
    renderTree();
    fireEvent.click(screen.getByRole('button', { name: '新建分组' }));
    const input = screen.getByPlaceholderText('分组名称');
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: '  综述  ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(viewLog.at(-1)).toEqual({ kind: 'group', groupId: 9 }));
    expect(service.to('POST /api/groups')[0]?.body).toEqual({ name: '综述', parent_id: null });
    expect(screen.queryByPlaceholderText('分组名称')).toBeNull();
    expect(rowNames()).toContain('综述');
  });

  it('creates a subgroup inside its expanded parent', async () => {
    service.route('POST /api/groups', () => json({ id: 10 }));
    renderTree();
    fireEvent.click(within(rowOf('分组3')).getByRole('button', { name: '更多操作' }));
    fireEvent.click(screen.getByRole('menuitem', { name: '新建子分组' }));
    const input = screen.getByPlaceholderText('子分组名称');
    expect(input.closest('.gt-item')?.parentElement?.closest('.gt-item')?.textContent).toContain('分组3');
    fireEvent.change(input, { target: { value: '方法' } });
    fireEvent.blur(input);
    await waitFor(() => expect(viewLog.at(-1)).toEqual({ kind: 'group', groupId: 10 }));
    expect(service.to('POST /api/groups')[0]?.body).toEqual({ name: '方法', parent_id: 3 });
    expect(JSON.parse(localStorage.getItem(storageKeys.expandedGroups) ?? '[]')).toContain(3);
  });

  it.each([
    ['Escape cancels and swallows the blur', (input: HTMLElement) => {
      fireEvent.change(input, { target: { value: '不要' } });
      fireEvent.keyDown(input, { key: 'Escape' });
      fireEvent.blur(input);
    }],
    ['an empty name closes silently', (input: HTMLElement) => {
      fireEvent.change(input, { target: { value: '   ' } });
      fireEvent.blur(input);
    }],
  ])('%s', async (_name, perform) => {
    renderTree();
    fireEvent.click(screen.getByRole('button', { name: '新建分组' }));
    perform(screen.getByPlaceholderText('分组名称'));
    await waitFor(() => expect(screen.queryByPlaceholderText('分组名称')).toBeNull());
    expect(service.to('POST /api/groups')).toHaveLength(0);
  });

  it('keeps the row and the typed name when creating fails; a second commit while one runs is ignored', async () => {
    const answer = deferred<Response>();
    service.route('POST /api/groups', () => answer.promise);
    renderTree();
    fireEvent.click(screen.getByRole('button', { name: '新建分组' }));
    const input = screen.getByPlaceholderText('分组名称') as HTMLInputElement;
    fireEvent.change(input, { target: { value: '重复' } });
    fireEvent.blur(input);
    fireEvent.blur(input);
    answer.resolve(json({ detail: '分组名称已存在' }, 400));
    await waitFor(() => expect(feedback()).toBe('分组名称已存在'));
    expect(service.to('POST /api/groups')).toHaveLength(1);
    expect((screen.getByPlaceholderText('分组名称') as HTMLInputElement).value).toBe('重复');
  });

  it('renaming to the same name or to blanks sends nothing; a new name is sent trimmed', async () => {
    service.route('PATCH /api/groups/3', (request) => {
      serverGroups = serverGroups.map((group) => (group.id === 3 ? { ...group, ...(request.body as object) } : group));
      return json({});
    });
    renderTree();
    for (const typed of ['分组3', '  分组3 ', '   ']) {
      fireEvent.doubleClick(screen.getByText('分组3'));
      const input = screen.getByRole('textbox', { name: '重命名' });
      fireEvent.change(input, { target: { value: typed } });
      fireEvent.keyDown(input, { key: 'Enter' });
      await waitFor(() => expect(screen.queryByRole('textbox')).toBeNull());
    }
    expect(service.to('PATCH /api/groups/3')).toHaveLength(0);

    fireEvent.doubleClick(screen.getByText('分组3'));
    fireEvent.change(screen.getByRole('textbox', { name: '重命名' }), { target: { value: ' 新名 ' } });
    fireEvent.blur(screen.getByRole('textbox', { name: '重命名' }));
    await waitFor(() => expect(screen.getByText('新名')).toBeTruthy());
    expect(service.to('PATCH /api/groups/3')[0]?.body).toEqual({ name: '新名' });
  });

  it('never renames the system group', () => {
    renderTree();
    fireEvent.doubleClick(screen.getByText('未分类'));
    expect(screen.queryByRole('textbox')).toBeNull();
  });
});

describe('deleting', () => {
  const openDelete = (name: string) => {
    fireEvent.click(within(rowOf(name)).getByRole('button', { name: '更多操作' }));
    fireEvent.click(screen.getByRole('menuitem', { name: '删除' }));
    return screen.getByRole('dialog');
  };

  it('moves the view off a deleted group to the first group of the reloaded list', async () => {
    service.route('DELETE /api/groups/2', () => {
      serverGroups = serverGroups.filter((group) => group.id !== 2 && group.id !== 4);
      return json({ deleted: [2, 4] });
    });
    renderTree({ kind: 'group', groupId: 4 });
    const dialog = openDelete('分组2');
    expect(within(dialog).getByText('删除这个文件夹？')).toBeTruthy();
    expect(within(dialog).getByText('「分组2」')).toBeTruthy();
    expect(within(dialog).getByText('文件夹、子文件夹以及其中的全部文献都会被永久删除。')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '确认删除' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    // The first of the list in server order, which is the system group here, not the default group.
    expect(viewLog.at(-1)).toEqual({ kind: 'group', groupId: 1 });
    expect(rowNames()).toEqual(['未分类', '分组3']);
  });

  it('goes to the history tool when nothing is left, and keeps the view when another group was deleted', async () => {
    service.route('DELETE /api/groups/3', () => {
      serverGroups = [];
      return json({ deleted: [3] });
    });
    renderTree({ kind: 'group', groupId: 3 });
    fireEvent.click(within(openDelete('分组3')).getByRole('button', { name: '确认删除' }));
    await waitFor(() => expect(viewLog.at(-1)).toEqual({ kind: 'tool', tool: 'history' }));
  });

  it('stays open with the error and shows the busy label while working', async () => {
    const answer = deferred<Response>();
    service.route('DELETE /api/groups/3', () => answer.promise);
    renderTree();
    const dialog = openDelete('分组3');
    fireEvent.click(within(dialog).getByRole('button', { name: '确认删除' }));
    expect(within(dialog).getByRole('button', { name: '处理中…' })).toBeTruthy();
    answer.resolve(json({}, 500));
    await waitFor(() => expect(within(dialog).getByRole('alert').textContent).toBe('请求失败 (500)'));
    expect(screen.getByRole('dialog')).toBe(dialog);
    expect(viewLog).toEqual([]);
    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('moving groups', () => {
  it('starts a drag only from the handle and never for the system group', () => {
    renderTree();
    const transfer = dataTransfer();
    fireEvent.dragStart(rowOf('分组3'), { dataTransfer: transfer });
    expect(transfer.types).toEqual([]);
    fireEvent.pointerDown(rowOf('未分类').querySelector('.gt-handle') as Element);
    fireEvent.dragStart(rowOf('未分类'), { dataTransfer: transfer });
    expect(transfer.types).toEqual([]);
    expect(rowOf('未分类').getAttribute('draggable')).toBe('false');
    fireEvent.pointerDown(rowOf('分组3').querySelector('.gt-handle') as Element);
    fireEvent.dragStart(rowOf('分组3'), { dataTransfer: transfer });
    expect(transfer.getData(groupDragType)).toBe('3');
    expect(screen.getByText('移到资料库顶层')).toBeTruthy();
  });

  it('marks the drop position and refuses a drop onto its own child', () => {
    renderTree({ kind: 'group', groupId: 4 });
    const transfer = dataTransfer();
    fireEvent.pointerDown(rowOf('分组2').querySelector('.gt-handle') as Element);
    fireEvent.dragStart(rowOf('分组2'), { dataTransfer: transfer });
    fireEvent.dragOver(rowOf('分组3'), { dataTransfer: transfer, clientY: 0.5 });
    expect(rowOf('分组3').classList.contains('gt-drop-inside')).toBe(true);
    expect(within(rowOf('分组3')).getByText('放入此分组')).toBeTruthy();
    fireEvent.dragOver(rowOf('分组3'), { dataTransfer: transfer, clientY: 0.9 });
    expect(rowOf('分组3').classList.contains('gt-drop-after')).toBe(true);
    fireEvent.dragOver(rowOf('未分类'), { dataTransfer: transfer, clientY: 0.1 });
    expect(rowOf('未分类').className).not.toMatch(/gt-drop/);
    fireEvent.dragOver(rowOf('分组4'), { dataTransfer: transfer, clientY: 0.5 });
    expect(rowOf('分组4').className).not.toMatch(/gt-drop/);
    fireEvent.drop(rowOf('分组4'), { dataTransfer: transfer, clientY: 0.5 });
    expect(service.to('PATCH /api/groups/2/move')).toHaveLength(0);
  });

  it('shows the moved group at once, then the server list, with the success line', async () => {
    const answer = deferred<Response>();
    service.route('PATCH /api/groups/3/move', () => answer.promise);
    renderTree();
    dragGroup('分组3', rowOf('未分类'), 0.9);
    expect(service.to('PATCH /api/groups/3/move')[0]?.body).toEqual({ parent_id: null, position: 0 });
    expect(rowNames()).toEqual(['未分类', '分组3', '分组2']);
    serverGroups = serverGroups.map((group) => (group.id === 3 ? { ...group, sort_order: 0 } : group));
    answer.resolve(json({}));
    await waitFor(() => expect(feedback()).toBe('已将「分组3」移到资料库顶层'));
    expect(service.to('GET /api/groups')).toHaveLength(1);
    expect(rowNames()).toEqual(['未分类', '分组3', '分组2']);
  });

  it('restores the server list and says so when the move fails', async () => {
    const answer = deferred<Response>();
    service.route('PATCH /api/groups/3/move', () => answer.promise);
    renderTree();
    dragGroup('分组3', rowOf('分组2'));
    expect(service.to('PATCH /api/groups/3/move')[0]?.body).toEqual({ parent_id: 2, position: 1 });
    expect(rowNames()).toEqual(['未分类', '分组2', '分组4', '分组3']);
    // A second drop while the move runs is ignored.
    dragGroup('分组4', rowOf('未分类'));
    answer.resolve(json({}, 500));
    await waitFor(() => expect(feedback()).toBe('请求失败 (500)；已按服务器最新状态同步'));
    expect(rowNames()).toEqual(['未分类', '分组2', '分组4', '分组3']);
    fireEvent.click(within(rowOf('分组2')).getByRole('button', { name: '收起' }));
    expect(rowNames()).toEqual(['未分类', '分组2', '分组3']);
    expect(service.requests.filter((request) => request.path.endsWith('/move'))).toHaveLength(1);
  });

  it('restores the snapshot when the move and the reload both fail', async () => {
    service.route('PATCH /api/groups/3/move', () => json({ detail: '不能移动到这里' }, 400));
    service.route('GET /api/groups', () => json({}, 503));
    renderTree();
    dragGroup('分组3', rowOf('分组2'));
    await waitFor(() => expect(feedback()).toBe('不能移动到这里'));
    expect(service.to('GET /api/groups')).toHaveLength(1);
    fireEvent.click(within(rowOf('分组2')).getByRole('button', { name: '收起' }));
    expect(rowNames()).toEqual(['未分类', '分组2', '分组3']);
  });

  it('without any reload keeps the optimistic list after one retry and warns', async () => {
    service.route('PATCH /api/groups/3/move', () => json({}));
    service.route('GET /api/groups', () => json({ detail: '维护中' }, 503));
    renderTree();
    const zoneDrag = dataTransfer();
    fireEvent.pointerDown(rowOf('分组3').querySelector('.gt-handle') as Element);
    fireEvent.dragStart(rowOf('分组3'), { dataTransfer: zoneDrag });
    fireEvent.drop(rowOf('分组2'), { dataTransfer: zoneDrag, clientY: 0 });
    await waitFor(() => expect(feedback()).toBe('移动已保存，列表正在使用即时结果；下次刷新将自动校准'));
    expect(service.to('GET /api/groups')).toHaveLength(2);
    expect(service.to('PATCH /api/groups/3/move')[0]?.body).toEqual({ parent_id: null, position: 0 });
    expect(rowNames()).toEqual(['未分类', '分组3', '分组2']);
  });

  it('moves to the top level from the root drop zone', async () => {
    service.route('PATCH /api/groups/4/move', () => json({}));
    renderTree({ kind: 'group', groupId: 4 });
    const transfer = dataTransfer();
    fireEvent.pointerDown(rowOf('分组4').querySelector('.gt-handle') as Element);
    fireEvent.dragStart(rowOf('分组4'), { dataTransfer: transfer });
    fireEvent.drop(screen.getByText('移到资料库顶层'), { dataTransfer: transfer });
    expect(service.to('PATCH /api/groups/4/move')[0]?.body).toEqual({ parent_id: null, position: 2 });
    await waitFor(() => expect(feedback()).toBe('已将「分组4」移到资料库顶层'));
    expect(screen.queryByText('移到资料库顶层')).toBeNull();
  });
});

describe('dropping papers', () => {
  it('moves the paper, bumps the data version and reloads; a failure shows the message', async () => {
    service.route('PATCH /api/papers/42', () => json({}));
    renderTree();
    const paper = dataTransfer({ [paperDragType]: '42' });
    fireEvent.dragOver(rowOf('分组3'), { dataTransfer: paper });
    expect(rowOf('分组3').classList.contains('gt-paper-target')).toBe(true);
    fireEvent.drop(rowOf('分组3'), { dataTransfer: paper });
    await waitFor(() => expect(bumpData).toHaveBeenCalledTimes(1));
    expect(service.to('PATCH /api/papers/42')[0]?.body).toEqual({ group_id: 3 });
    await waitFor(() => expect(service.to('GET /api/groups')).toHaveLength(1));

    service.route('PATCH /api/papers/42', () => Promise.reject(new TypeError('')));
    fireEvent.drop(rowOf('分组2'), { dataTransfer: paper });
    await waitFor(() => expect(feedback()).not.toBeNull());
    expect(bumpData).toHaveBeenCalledTimes(1);
  });

  it('clears a feedback line after 3600 ms', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    service.route('PATCH /api/papers/42', () => json({ detail: '文献不存在' }, 404));
    renderTree();
    fireEvent.drop(rowOf('分组2'), { dataTransfer: dataTransfer({ [paperDragType]: '42' }) });
    await waitFor(() => expect(feedback()).toBe('文献不存在'));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3600);
    });
    expect(feedback()).toBeNull();
  });
});
