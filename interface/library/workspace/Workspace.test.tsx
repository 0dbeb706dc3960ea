// The workspace as the route table mounts it, against a fake service: start-up from the address and the
// reading session, the leave guard, the quick import and the error screen. The screens of the other
// library areas are replaced by probes; the probe in the middle column hands the test the context.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { User } from '../../foundation/api';
import { fakeService, json } from '../../foundation/api/testing/fakeService';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import { storeAccessToken } from '../../foundation/session';
import { renderApp } from '../../foundation/shell/testing/renderApp';
import { storageKeyTemplates } from '../../foundation/storage';
import type { Group, Paper } from '../records';
import type { WorkspaceContextValue } from './context';

// A paper opened here mounts the reader and the study panel beside it, which takes a few seconds on a
// loaded machine.
vi.setConfig({ testTimeout: 20_000 });

const probe = vi.hoisted(() => ({ current: null as WorkspaceContextValue | null }));

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
vi.mock('../papers/PaperListView', async () => {
  const { useWorkspace } = await import('./context');
  return {
    PaperListView: function PaperListProbe() {
      probe.current = useWorkspace();
      return <div data-testid="paper-list" />;
    },
  };
});
vi.mock('../groups/GroupTree', () => ({ GroupTree: () => null }));
vi.mock('../papers/PaperPreview', () => ({ PaperPreview: () => null }));
vi.mock('../extensions/ExtensionCenter', () => ({ ExtensionCenter: () => null }));

const user: User = {
  id: 5,
  email: 'li@example.cn',
  full_name: '李雷',
  role: 'user',
  avatar_kind: 'default',
  avatar_key: '',
  preferred_model: '',
};

const group = (id: number, paperCount = 1): Group => ({
  id,
  name: `G${id}`,
  parent_id: null,
  sort_order: id,
  paper_count: paperCount,
  is_system: false,
});
const paper = (id: number, groupId: number, title: string | null = null): Paper => ({
  id,
  filename: `${id}.pdf`,
  title,
  title_zh: null,
  authors: null,
  year: null,
  journal: null,
  doi: null,
  source: null,
  group_id: groupId,
  is_favorite: false,
  has_summary: false,
  summary_id: null,
  has_translation: false,
  size: 10,
  created_at: '2025-01-01T00:00:00Z',
});

const papers = [paper(7, 4), paper(9, 4), paper(42, 3)];

function serve() {
  storeAccessToken('a1');
  const routes = {
    'GET /api/auth/me': () => json(user),
    'GET /api/announcement': () => json({ enabled: false, text: '', maintenance: false, full_maintenance: false }),
    'POST /api/analytics/pageview': () => new Response(null, { status: 204 }),
    'GET /api/groups': () => json([group(3), group(4)]),
    'GET /api/library/favorites': () => json([]),
    ...Object.fromEntries(papers.map((p) => [`GET /api/papers/${p.id}`, () => json(p)])),
  };
  return fakeService(vi.mocked(serviceFetch), routes);
}

const sessionKey = storageKeyTemplates.readerSession(user.id);
// The open papers' tabs (the study panel beside a paper has tabs of its own).
const paperTabs = () => within(screen.getByRole('tablist', { name: '已打开文献' })).getAllByRole('tab');
const tabLabels = () => paperTabs().map((tab) => tab.textContent);
const selectedTab = () => paperTabs().find((tab) => tab.getAttribute('aria-selected') === 'true');

/** Renders the workspace at `path` and waits until it has loaded; gives the router. */
async function openAt(path: string) {
  const { router } = renderApp(path, false);
  await screen.findByTestId('workspace');
  return router;
}

const workspace = () => {
  if (probe.current === null) throw new Error('the middle column has not rendered');
  return probe.current;
};

beforeEach(() => {
  probe.current = null;
});

afterEach(() => {
  sessionStorage.clear();
  localStorage.clear();
});

describe('start-up', () => {
  it('reopens the session around the paper in the address, with that paper active and its group shown', async () => {
    serve();
    sessionStorage.setItem(sessionKey, JSON.stringify({ activePaperId: 9, openPaperIds: [7, 9] }));
    const router = await openAt('/app/paper/42');
    await waitFor(() => expect(tabLabels()).toEqual(['7.pdf', '9.pdf', '42.pdf']));
    expect(selectedTab()?.textContent).toBe('42.pdf');
    expect(router.state.location.pathname).toBe('/app/paper/42');
    await waitFor(() =>
      expect(JSON.parse(sessionStorage.getItem(sessionKey) ?? 'null')).toEqual({ activePaperId: 42, openPaperIds: [7, 9, 42] }),
    );
    // The drawer holds the middle column, showing the paper's group.
    fireEvent.click(await screen.findByRole('button', { name: '显示文件列表' }));
    await screen.findByTestId('paper-list');
    expect(workspace().view).toEqual({ kind: 'group', groupId: 3 });
    fireEvent.click(screen.getByRole('button', { name: '收起文件列表' }));
    expect(screen.queryByTestId('paper-list')).toBeNull();
  });

  it('shows the error screen when the library cannot be loaded, and retries', async () => {
    const service = serve();
    service.route('GET /api/groups', () => json({ detail: '服务暂时不可用' }, 503));
    const router = await openAt('/app/group/4');
    const alert = await screen.findByRole('alert');
    expect(within(alert).getByText('无法加载文献库')).toBeTruthy();
    expect(within(alert).getByText('服务暂时不可用')).toBeTruthy();
    // The account stays reachable on the error screen.
    expect(screen.getByTestId('account-email').textContent).toBe(user.email);

    service.route('GET /api/groups', () => json([group(3), group(4)]));
    fireEvent.click(within(alert).getByRole('button', { name: '重试' }));
    await screen.findByTestId('paper-list');
    expect(workspace().view).toEqual({ kind: 'group', groupId: 4 });
    expect(router.state.location.pathname).toBe('/app/group/4');
  });
});

describe('leave guard', () => {
  async function generatingPaper42() {
    serve();
    const router = await openAt('/app/group/3');
    await screen.findByTestId('paper-list');
    act(() => workspace().openPaper({ id: 42, filename: '42.pdf' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/app/paper/42'));
    const { setPaperGenerating } = workspace();
    act(() => setPaperGenerating(42, true));
    return router;
  }

  it('asks before an address change leaves a generating paper; staying keeps the paper and restores the address', async () => {
    const router = await generatingPaper42();
    await act(() => router.navigate('/app/group/4'));
    const dialog = await screen.findByRole('dialog', { name: '总结还在生成' });
    expect(dialog.textContent).toContain('可以先留在这里等待生成完成。');

    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/app/paper/42'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(selectedTab()?.textContent).toBe('42.pdf');

    await act(() => router.navigate('/app/group/4'));
    fireEvent.click(await screen.findByRole('button', { name: '仍然离开' }));
    await screen.findByTestId('paper-list');
    expect(workspace().view).toEqual({ kind: 'group', groupId: 4 });
    expect(workspace().selected).toBeNull();
    expect(router.state.location.pathname).toBe('/app/group/4');
  });

  it('asks before switching groups or closing the tab, and not once the summary has finished', async () => {
    const router = await generatingPaper42();
    const { setView, setPaperGenerating } = workspace();
    act(() => setView({ kind: 'group', groupId: 4 }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: '取消' }));
    fireEvent.click(screen.getByRole('button', { name: '关闭「42.pdf」' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: '取消' }));
    expect(selectedTab()?.textContent).toBe('42.pdf');
    expect(router.state.location.pathname).toBe('/app/paper/42');

    act(() => setPaperGenerating(42, false));
    fireEvent.click(screen.getByRole('button', { name: '关闭「42.pdf」' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(router.state.location.pathname).toBe('/app/group/3'));
  });
});

describe('quick import by drop', () => {
  const drop = (...files: File[]) =>
    fireEvent.drop(screen.getByTestId('workspace'), { dataTransfer: { types: ['Files'], files } });
  const pdf = (name: string, size?: number) => {
    const file = new File(['%PDF-1.4'], name, { type: 'application/pdf' });
    if (size !== undefined) Object.defineProperty(file, 'size', { value: size });
    return file;
  };

  it('refuses a 150 MB PDF with the size message and uploads nothing', async () => {
    const service = serve();
    await openAt('/app/group/3');
    await screen.findByTestId('paper-list');
    drop(pdf('small.pdf'), pdf('huge.pdf', 150 * 1024 * 1024));
    expect((await screen.findByRole('alert')).textContent).toBe('「huge.pdf」超过单个文件 100MB 的上限');
    expect(service.to('POST /api/groups/3/papers')).toEqual([]);
    expect(screen.queryByRole('tab')).toBeNull();
  });

  it('refuses a drop without PDFs', async () => {
    serve();
    await openAt('/app/group/3');
    await screen.findByTestId('paper-list');
    drop(new File(['x'], 'notes.txt', { type: 'text/plain' }));
    expect((await screen.findByRole('alert')).textContent).toBe('请拖入 PDF 文件');
  });

  it('opens the first PDF at once, uploads all into the shown group and swaps in the uploaded paper', async () => {
    const service = serve();
    let answer!: (response: Response) => void;
    service.route('POST /api/groups/4/papers', () => new Promise<Response>((resolve) => (answer = resolve)));
    const router = await openAt('/app/group/4');
    await screen.findByTestId('paper-list');

    drop(pdf('First.PDF'), pdf('second.pdf'), new File(['x'], 'notes.txt'));
    expect(tabLabels()).toEqual(['First.PDF']);
    expect(screen.getAllByText('正在同步到云端…').length).toBeGreaterThan(0);
    // The temporary tab has no address of its own: the group stays in the address bar.
    expect(router.state.location.pathname).toBe('/app/group/4');
    await waitFor(() => expect(service.to('POST /api/groups/4/papers')).toHaveLength(1));
    const sent = service.to('POST /api/groups/4/papers')[0]!.body as FormData;
    expect(sent.getAll('files').map((file) => (file as File).name)).toEqual(['First.PDF', 'second.pdf']);

    const groupReads = service.to('GET /api/groups').length;
    await act(async () => answer(json([paper(77, 4, 'Uploaded paper'), paper(78, 4)])));
    await waitFor(() => expect(tabLabels()).toEqual(['Uploaded paper']));
    expect(screen.queryByText('正在同步到云端…')).toBeNull();
    await waitFor(() => expect(router.state.location.pathname).toBe('/app/paper/77'));
    expect(service.to('GET /api/groups').length).toBeGreaterThan(groupReads);
  }, 20_000); // a reader opening the local file, then the uploaded paper with its study panel

  it('splits a large import into requests the service takes, shows progress and names each failed file', async () => {
    const service = serve();
    const mib = 1024 * 1024;
    const gates: (() => void)[] = [];
    let nextId = 80;
    service.route('POST /api/groups/4/papers', async (request) => {
      await new Promise<void>((resolve) => gates.push(resolve));
      const names = (request.body as FormData).getAll('files').map((file) => (file as File).name);
      if (names.includes('broken.pdf')) return json({ detail: '「broken.pdf」不是有效的 PDF 文件' }, 400);
      return json(names.map((name) => ({ ...paper((nextId += 1), 4, name === 'one.pdf' ? 'Paper one' : null), filename: name })));
    });
    await openAt('/app/group/4');
    await screen.findByTestId('paper-list');

    drop(pdf('one.pdf', 60 * mib), pdf('two.pdf', 60 * mib), pdf('broken.pdf'));
    expect(await screen.findByText('正在导入 PDF（0/3）…')).toBeTruthy();
    for (let answered = 0; answered < 4; answered += 1) {
      await waitFor(() => expect(gates.length).toBeGreaterThan(answered));
      await act(async () => gates[answered]!());
      if (answered === 0) {
        await waitFor(() => expect(tabLabels()).toEqual(['Paper one']));
        expect(await screen.findByText('正在导入 PDF（1/3）…')).toBeTruthy();
      }
    }

    const report = await screen.findByRole('alert', { name: '导入结果' });
    expect(within(report).getByText('已导入 2 个，1 个失败')).toBeTruthy();
    expect(within(report).getByRole('listitem').textContent).toBe('broken.pdf「broken.pdf」不是有效的 PDF 文件');
    const sent = service.to('POST /api/groups/4/papers').map((request) =>
      (request.body as FormData).getAll('files').map((file) => (file as File).name),
    );
    // Within 100 MiB a request; a request refused over one file is sent again one file at a time.
    expect(sent).toEqual([['one.pdf'], ['two.pdf', 'broken.pdf'], ['two.pdf'], ['broken.pdf']]);
    fireEvent.click(within(report).getByRole('button', { name: '关闭' }));
    expect(screen.queryByRole('alert', { name: '导入结果' })).toBeNull();
  }, 20_000); // four answered requests and a reader opening the local file

  it('closes the temporary tab and shows the message when the upload fails', async () => {
    const service = serve();
    service.route('POST /api/groups/3/papers', () => json({ detail: '云空间已满' }, 413));
    await openAt('/app/group/3');
    await screen.findByTestId('paper-list');
    drop(pdf('a.pdf'));
    expect((await screen.findByRole('alert')).textContent).toBe('云空间已满');
    expect(screen.queryByRole('tab')).toBeNull();
  });
});
