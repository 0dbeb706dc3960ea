// The administration console against a fake service, rendered with the real route table.
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { User } from '../foundation/api/accountTypes';
import { fakeService, json, type Route } from '../foundation/api/testing/fakeService';
import { serviceFetch } from '../foundation/platform/serviceFetch';
import { storeAccessToken } from '../foundation/session/tokenStore';
import { renderApp } from '../foundation/shell/testing/renderApp';
import { parseOverview } from './overview';

vi.mock('../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));

const admin: User = {
  id: 1,
  email: 'ops@example.cn',
  full_name: '运维',
  role: 'admin',
  avatar_kind: 'default',
  avatar_key: '',
  preferred_model: '',
};

const overview = {
  users: { total: 1234, last_7_days: 5 },
  page_views: {
    today: 7,
    last_7_days: 40,
    top_paths: [
      { path: '/help', views: 4 },
      { path: '/', views: 36 },
    ],
  },
  announcement: { enabled: false, text: '', maintenance: false, full_maintenance: false },
};

function serve(routes: Record<string, Route> = {}) {
  storeAccessToken('a1');
  return fakeService(vi.mocked(serviceFetch), {
    'GET /api/auth/me': () => json(admin),
    'GET /api/announcement': () => json(overview.announcement),
    'POST /api/analytics/pageview': () => new Response(null, { status: 204 }),
    'GET /api/admin/overview': () => json(overview),
    ...routes,
  });
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('administration console', () => {
  it('shows the figures, with the most viewed page first', async () => {
    serve();
    renderApp('/admin', false);
    expect((await screen.findByText('注册用户')).nextElementSibling?.textContent).toBe('1,234');
    const rows = screen.getAllByRole('row').map((row) => row.textContent);
    expect(rows).toEqual(['页面近 7 天', '/36', '/help4']);
  });

  it('saves the announcement with all four members and says so', async () => {
    const service = serve({
      'PUT /api/admin/announcement': (request) => json(request.body),
    });
    renderApp('/admin', false);
    fireEvent.click(await screen.findByRole('checkbox', { name: /显示公告/ }));
    fireEvent.change(screen.getByLabelText('公告内容'), { target: { value: '今晚 22:00 升级' } });
    fireEvent.click(screen.getByRole('checkbox', { name: /全网维护/ }));
    fireEvent.click(screen.getByRole('button', { name: '保存公告' }));
    expect(await screen.findByText('公告已保存')).toBeTruthy();
    expect(service.to('PUT /api/admin/announcement')[0]!.body).toEqual({
      enabled: true,
      text: '今晚 22:00 升级',
      maintenance: false,
      full_maintenance: true,
    });
  });

  it("shows the service's refusal of a save", async () => {
    serve({ 'PUT /api/admin/announcement': () => json({ detail: '公告内容过长' }, 422) });
    renderApp('/admin', false);
    fireEvent.click(await screen.findByRole('button', { name: '保存公告' }));
    expect((await screen.findByRole('alert')).textContent).toBe('公告内容过长');
  });

  it('says when the overview cannot be read, and tries again on request', async () => {
    let answer: Route = () => json({ detail: '服务暂时不可用' }, 503);
    const service = serve({ 'GET /api/admin/overview': (request) => answer(request) });
    renderApp('/admin', false);
    expect((await screen.findByRole('alert')).textContent).toContain('服务暂时不可用');
    answer = () => json(overview);
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    await screen.findByText('注册用户');
    expect(service.to('GET /api/admin/overview')).toHaveLength(2);
  });

  it('gives a section of a later release its place and a note', async () => {
    serve();
    renderApp('/admin/users', false);
    expect((await screen.findByRole('heading', { level: 1 })).textContent).toBe('用户管理');
    expect(screen.getByText('此功能不在当前版本中')).toBeTruthy();
    await waitFor(() => expect(screen.getByRole('link', { name: /用户管理/ }).className).toContain('active'));
  });
});

describe('overview answer', () => {
  it.each([
    ['not an object', 'nope'],
    ['a negative count', { ...overview, users: { total: -1, last_7_days: 0 } }],
    ['a fractional count', { ...overview, page_views: { ...overview.page_views, today: 1.5 } }],
    ['a path row without a path', { ...overview, page_views: { ...overview.page_views, top_paths: [{ views: 1 }] } }],
    ['no announcement', { ...overview, announcement: undefined }],
  ])('is refused with %s', (_case, body) => {
    expect(parseOverview(body)).toBeNull();
  });
});
