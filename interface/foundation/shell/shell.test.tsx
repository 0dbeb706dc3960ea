// The shell as the user meets it: boot, the route table with its redirects, the frame's announcements
// and maintenance screen, page-view reporting and the chunk-reload guard. The whole application is
// rendered with the real route table against a fake service.
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { User } from '../api/accountTypes';
import { fakeService, json, type Route } from '../api/testing/fakeService';
import { serviceFetch } from '../platform/serviceFetch';
import { installFakeHost } from '../platform/testing/fakeHost';
import { storeAccessToken } from '../session/tokenStore';
import { storageKeys } from '../storage';
import { type Announcement, isExemptFromMaintenance } from './announcement';
import { bootShell } from './boot';
import { claimChunkReload, guardChunkLoad, type ReloadStore, resetChunkReloadForTests } from './chunkReload';
import { pageViewKey } from './paths';
import { renderApp } from './testing/renderApp';

vi.mock('../platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
const fetchMock = vi.mocked(serviceFetch);

const member: User = {
  id: 5,
  email: 'li@example.cn',
  full_name: '李雷',
  role: 'user',
  avatar_kind: 'default',
  avatar_key: '',
  preferred_model: '',
};
const admin: User = { ...member, id: 1, email: 'ops@example.cn', full_name: '运维', role: 'admin' };

const announcement = (changes: Partial<Announcement>): Announcement => ({
  enabled: false,
  text: '',
  maintenance: false,
  full_maintenance: false,
  ...changes,
});

/** The fake service: signed in as `user` (or signed out), announcing `notice`. */
function serve({ user = null, notice = announcement({}), routes = {} }: {
  user?: User | null;
  notice?: Announcement | (() => Announcement);
  routes?: Record<string, Route>;
} = {}) {
  if (user !== null) storeAccessToken('a1');
  else localStorage.setItem(storageKeys.sessionHint, '0');
  return fakeService(fetchMock, {
    'GET /api/auth/me': () => (user === null ? json({ detail: 'no' }, 401) : json(user)),
    'GET /api/auth/register-options': () => json({ email_verification: false, password_reset: true }),
    'GET /api/announcement': () => json(typeof notice === 'function' ? notice() : notice),
    'POST /api/analytics/pageview': () => new Response(null, { status: 204 }),
    'GET /api/admin/overview': () =>
      json({
        users: { total: 3, last_7_days: 1 },
        page_views: { today: 2, last_7_days: 9, top_paths: [{ path: '/', views: 9 }] },
        announcement: typeof notice === 'function' ? notice() : notice,
      }),
    ...routes,
  });
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  storeAccessToken(null);
});

afterEach(() => {
  delete (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
  vi.useRealTimers();
  resetChunkReloadForTests();
});

describe('boot', () => {
  it('marks the desktop and installs the drag strip inside the host', () => {
    installFakeHost();
    const addListener = vi.spyOn(document, 'addEventListener');
    const root = document.createElement('html');
    const { desktop, uninstallDragRegion } = bootShell(root);
    expect(desktop).toBe(true);
    expect(root.classList.contains('desktop')).toBe(true);
    expect(addListener).toHaveBeenCalledWith('mousedown', expect.any(Function), true);
    uninstallDragRegion();
  });

  it('leaves the web page unmarked, with the appearance applied', () => {
    const root = document.createElement('html');
    expect(bootShell(root).desktop).toBe(false);
    expect(root.classList.contains('desktop')).toBe(false);
    expect(root.getAttribute('data-ui-theme')).toBe('academic');
  });
});

describe('route table', () => {
  it.each([
    // [where, signed in as, desktop, lands on]
    ['/', null, true, '/login'],
    ['/', member, true, '/app'],
    ['/pricing', null, false, '/membership'],
    ['/account/membership', null, false, '/membership?view=account'],
    ['/addmin/users', admin, false, '/admin'],
    ['/dashboard/x', member, false, '/app'],
    ['/admin/records', admin, false, '/admin/ai-usage?tab=records'],
    ['/admin', member, false, '/app'],
    ['/admin/users', null, false, '/login'],
    ['/login', member, true, '/app'],
  ] as const)('%s (signed in as %o, desktop %s) lands on %s', async (path, user, desktop, expected) => {
    if (desktop) installFakeHost();
    serve({ user });
    const { router } = renderApp(path, desktop);
    await waitFor(() => expect(router.state.location.pathname + router.state.location.search).toBe(expected));
    // Every redirect replaces the entry: going back leaves the application instead of bouncing.
    expect(router.state.historyAction).toBe('REPLACE');
  });

  it('shows the landing page at / on the web', async () => {
    serve();
    renderApp('/', false);
    expect((await screen.findByRole('heading', { level: 1 })).textContent).toBe('让每一篇文献，读得更透、引得更准');
  });

  it('shows the not-found page for unknown paths, kept out of search engines', async () => {
    serve();
    renderApp('/nowhere', false);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('没有找到这个页面');
    expect(screen.getByRole('link', { name: '返回首页' }).getAttribute('href')).toBe('/');
    expect(screen.getByRole('link', { name: '查看帮助文档' }).getAttribute('href')).toBe('/help');
    await waitFor(() => expect(document.title).toBe('页面未找到 - Vellumora'));
    expect(document.head.querySelector('meta[name="robots"]')?.getAttribute('content')).toBe('noindex,nofollow');
  });

  it('shows administrators the console overview with the announcement form', async () => {
    serve({ user: admin, notice: announcement({ enabled: true, text: '今晚升级' }) });
    renderApp('/admin', false);
    expect(await screen.findByText('注册用户')).toBeTruthy();
    expect(screen.getByRole('checkbox', { name: /显示公告/ })).toHaveProperty('checked', true);
    expect(screen.getByLabelText('公告内容')).toHaveProperty('value', '今晚升级');
  });
});

describe('full maintenance', () => {
  it.each([
    // [user role, path, navigation state, exempt]
    ['admin', '/app', null, true],
    ['user', '/app', null, false],
    [null, '/', null, false],
    ['user', '/admin', null, true],
    [null, '/admin/users', null, true],
    [null, '/addmin', null, true],
    [null, '/administrator', null, false],
    [null, '/login', { from: '/admin' }, true],
    [null, '/login', { from: '/admin/users' }, true],
    [null, '/login', { from: '/app' }, false],
    [null, '/login', null, false],
    [null, '/register', { from: '/admin' }, false],
  ] as const)('role %s at %s with state %o is exempt: %s', (role, path, state, exempt) => {
    expect(isExemptFromMaintenance(role === null ? null : { role }, path, state)).toBe(exempt);
  });

  const maintenance = announcement({ full_maintenance: true, text: '' });

  it('shows an ordinary user only the maintenance screen, with the fallback text', async () => {
    serve({ user: member, notice: maintenance });
    renderApp('/app', false);
    expect((await screen.findByRole('heading', { level: 1 })).textContent).toBe('全网维护中');
    expect(screen.getByText('系统正在维护升级，请稍后再试。')).toBeTruthy();
    expect(screen.queryByTestId('workspace')).toBeNull();
  });

  it('lets an administrator through to the workspace', async () => {
    serve({ user: admin, notice: maintenance });
    renderApp('/app', false);
    expect(await screen.findByTestId('workspace')).toBeTruthy();
    expect(screen.queryByText('全网维护中')).toBeNull();
  });

  it('keeps sign-in usable when it was reached from the console', async () => {
    serve({ notice: maintenance });
    const { router } = renderApp('/admin', false);
    await screen.findByRole('button', { name: '登录' });
    expect(router.state.location.pathname).toBe('/login');
    expect(screen.queryByText('全网维护中')).toBeNull();
  });
});

describe('announcement banner', () => {
  const notice = announcement({ enabled: true, text: '本周六晚间升级' });

  it('stays closed after navigation and after a remount in the same window; a new text shows again', async () => {
    let current = notice;
    serve({ notice: () => current });
    const first = renderApp('/features', false);
    await screen.findByText('本周六晚间升级');
    fireEvent.click(screen.getByRole('button', { name: '关闭公告' }));
    expect(screen.queryByText('本周六晚间升级')).toBeNull();
    expect(sessionStorage.getItem(storageKeys.dismissedAnnouncement)).toBe('本周六晚间升级');

    await act(() => first.router.navigate('/help'));
    await screen.findByRole('heading', { level: 1, name: '有什么可以帮你？' });
    expect(screen.queryByText('本周六晚间升级')).toBeNull();

    first.unmount();
    const second = renderApp('/features', false);
    await screen.findByRole('heading', { level: 1 });
    await waitFor(() => expect(fetchMock.mock.calls.length).toBeGreaterThan(0));
    expect(screen.queryByText('本周六晚间升级')).toBeNull();
    second.unmount();

    current = { ...notice, text: '升级推迟到周日' };
    renderApp('/features', false);
    expect(await screen.findByText('升级推迟到周日')).toBeTruthy();
  });

  it('asks again every minute, keeps the last good announcement on failures, and shows a new text', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let answer: Route = () => json(notice);
    const service = serve({ routes: { 'GET /api/announcement': (request) => answer(request) } });
    renderApp('/features', false);
    await screen.findByText('本周六晚间升级');
    fireEvent.click(screen.getByRole('button', { name: '关闭公告' }));

    answer = () => json({ detail: 'down' }, 503);
    await act(async () => vi.advanceTimersByTimeAsync(60_000));
    expect(service.to('GET /api/announcement')).toHaveLength(2);
    expect(screen.queryByTestId('announcement')).toBeNull();

    answer = () => json({ ...notice, text: '升级推迟到周日' });
    await act(async () => vi.advanceTimersByTimeAsync(60_000));
    expect(await screen.findByText('升级推迟到周日')).toBeTruthy();
  });

  it('shows maintenance as a warning that cannot be closed', async () => {
    serve({ notice: announcement({ enabled: true, maintenance: true, text: '   ' }) });
    renderApp('/features', false);
    const banner = await screen.findByTestId('announcement');
    expect(banner.textContent).toBe('维护通知：部分功能正在维护，使用中如遇异常请稍后重试。');
    expect(screen.queryByRole('button', { name: '关闭公告' })).toBeNull();
  });
});

describe('page views', () => {
  it.each([
    ['/app', '/app'],
    ['/app/group/1', '/app'],
    ['/membership', '/membership'],
    ['/', '/'],
  ])('counts %s as %s', (path, key) => {
    expect(pageViewKey(path)).toBe(key);
  });

  const pageViews = (service: ReturnType<typeof serve>) => service.to('POST /api/analytics/pageview').length;

  it('sends none while moving inside the workspace, one when leaving it', async () => {
    const service = serve({ user: member });
    const { router } = renderApp('/app/group/1', false);
    await screen.findByTestId('workspace');
    await waitFor(() => expect(pageViews(service)).toBe(1));
    await act(() => router.navigate('/app/paper/2'));
    await act(() => router.navigate('/app'));
    expect(pageViews(service)).toBe(1);
    await act(() => router.navigate('/membership'));
    await screen.findByTestId('membership');
    await waitFor(() => expect(pageViews(service)).toBe(2));
  });

  it('sends none for the console', async () => {
    const service = serve({ user: admin });
    const { router } = renderApp('/admin', false);
    await screen.findByTestId('admin-overview');
    await act(() => router.navigate('/addmin/users'));
    await act(() => router.navigate('/admin/users'));
    expect(pageViews(service)).toBe(0);
  });

  it('sends none from the desktop', async () => {
    installFakeHost();
    const service = serve({ user: member });
    const { router } = renderApp('/app', true);
    await screen.findByTestId('workspace');
    await act(() => router.navigate('/membership'));
    await screen.findByTestId('membership');
    expect(pageViews(service)).toBe(0);
  });
});

describe('chunk-reload guard', () => {
  const now = 1_700_000_000_000;
  const store = (stored: string | null, failing: 'read' | 'write' | null = null) => {
    const writes: string[] = [];
    const value: ReloadStore = {
      getItem: () => {
        if (failing === 'read') throw new DOMException('denied', 'SecurityError');
        return stored;
      },
      setItem: (_key, written) => {
        if (failing === 'write') throw new DOMException('full', 'QuotaExceededError');
        writes.push(written);
      },
    };
    return { value, writes };
  };

  it.each([
    ['no stored time', store(null), true],
    ['an unreadable stored time', store('soon'), true],
    ['a reload 9 999 ms ago', store(String(now - 9_999)), false],
    ['a reload 10 000 ms ago', store(String(now - 10_000)), true],
    ['a store that cannot be read', store(null, 'read'), false],
    ['a store that cannot be written', store(null, 'write'), false],
  ])('with %s, reloads: %s', (_case, { value, writes }, reloads) => {
    expect(claimChunkReload(value, now)).toBe(reloads);
    expect(writes).toEqual(reloads ? [String(now)] : []);
  });

  it('suppresses a failed load it answers with a reload, and passes one on within ten seconds', async () => {
    const failure = new TypeError('Failed to fetch dynamically imported module');
    const reload = vi.fn();
    const first = store(null);
    const load = guardChunkLoad(() => Promise.reject(failure), {
      sessionStore: () => first.value,
      reload,
      now: () => now,
    });
    let settled = false;
    load().then(
      () => (settled = true),
      () => (settled = true),
    );
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(reload).toHaveBeenCalledTimes(1);
    expect(settled).toBe(false);

    resetChunkReloadForTests();
    const second = store(String(now - 2_000));
    const retry = guardChunkLoad(() => Promise.reject(failure), {
      sessionStore: () => second.value,
      reload,
      now: () => now,
    });
    await expect(retry()).rejects.toBe(failure);
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
