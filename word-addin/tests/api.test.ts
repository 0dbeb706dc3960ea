// The pane's request layer: one shared token renewal for concurrent 401s, and the errors it raises.
import { beforeEach, expect, it, vi } from 'vitest';
import { ApiError, get, tokens } from '../src/api';

type Handler = (path: string, init: RequestInit) => Response;
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

function serve(handler: Handler) {
  const calls: string[] = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    const path = new URL(url).pathname;
    calls.push(path);
    return handler(path, init);
  });
  return calls;
}

beforeEach(() => {
  window.localStorage.clear();
  tokens.set('old-access', 'old-refresh');
});

it('renews once for concurrent 401s, repeats each request once and keeps the refresh token when none comes back', async () => {
  const calls = serve((path, init) => {
    if (path === '/api/auth/refresh') return json({ access_token: 'new-access' });
    const bearer = new Headers(init.headers).get('Authorization');
    return bearer === 'Bearer new-access' ? json({ path }) : json({ detail: '登录已过期' }, 401);
  });
  const answers = await Promise.all([get('/api/a'), get('/api/b'), get('/api/c')]);
  expect(answers).toEqual([{ path: '/api/a' }, { path: '/api/b' }, { path: '/api/c' }]);
  expect(calls.filter((path) => path === '/api/auth/refresh')).toHaveLength(1);
  expect([tokens.access(), tokens.refresh()]).toEqual(['new-access', 'old-refresh']);
});

it('clears both tokens when the renewal fails', async () => {
  serve((path) => (path === '/api/auth/refresh' ? json({ detail: 'no' }, 401) : json({ detail: '登录已过期' }, 401)));
  await expect(get('/api/a')).rejects.toMatchObject({ status: 401, message: '登录已过期' });
  expect([tokens.access(), tokens.refresh()]).toEqual([null, null]);
});

it.each([
  [json({ detail: '文献不存在' }, 404), '文献不存在'],
  [json({ detail: [{ loc: 'q' }] }, 422), '[{"loc":"q"}]'],
  [new Response('oops', { status: 500 }), '请求失败 (500)'],
])('raises the service detail as the message (%#)', async (response, message) => {
  serve(() => response);
  const failure = await get('/api/x').catch((error: unknown) => error);
  expect(failure).toBeInstanceOf(ApiError);
  expect((failure as ApiError).message).toBe(message);
});
