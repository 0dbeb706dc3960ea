import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildSettings } from '../generated/buildSettings';
import { serviceFetch } from '../platform/serviceFetch';
import { installFakeHost } from '../platform/testing/fakeHost';
import { currentAccessToken, storeAccessToken, storedRefreshToken, storeRefreshToken } from '../session/tokenStore';
import { storageKeys } from '../storage';
import { apiBase, setApiBase } from './base';
import { ApiError, isAbortError } from './errors';
import { apiBlob, apiRequest, jsonPost, publicRequest, refreshSession, renewalLockName } from './request';
import { fakeService, json } from './testing/fakeService';

vi.mock('../platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));

const fetchMock = vi.mocked(serviceFetch);
const webBase = window.location.origin;

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((res) => (resolve = res));
  return { promise, resolve };
}

/** Answers with 401 until the request carries `Bearer fresh`. */
const expiredUnlessFresh = (body: unknown) => (request: { headers: Headers }) =>
  request.headers.get('authorization') === 'Bearer fresh' ? json(body) : json({ detail: '登录已过期' }, 401);

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  storeAccessToken(null);
});

afterEach(() => {
  delete (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
});

describe('renewal after a 401', () => {
  it('makes one refresh request for three requests failing together, and repeats each once', async () => {
    storeAccessToken('stale');
    const refreshAnswer = deferred<Response>();
    const service = fakeService(fetchMock, {
      'GET /api/groups': expiredUnlessFresh([{ id: 1 }]),
      'GET /api/papers/1': expiredUnlessFresh({ id: 1 }),
      'GET /api/me/usage': expiredUnlessFresh({ unified: true }),
      'POST /api/auth/refresh': () => refreshAnswer.promise,
    });
    const pending = Promise.all([apiRequest('/api/groups'), apiRequest('/api/papers/1'), apiRequest('/api/me/usage')]);
    await vi.waitFor(() => expect(service.to('POST /api/auth/refresh')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 0)); // let every 401 reach the shared renewal
    refreshAnswer.resolve(json({ access_token: 'fresh' }));

    expect(await pending).toEqual([[{ id: 1 }], { id: 1 }, { unified: true }]);
    expect(service.to('POST /api/auth/refresh')).toHaveLength(1);
    for (const key of ['GET /api/groups', 'GET /api/papers/1', 'GET /api/me/usage']) {
      expect(service.to(key).map((r) => r.headers.get('authorization'))).toEqual(['Bearer stale', 'Bearer fresh']);
    }
    expect(currentAccessToken()).toBe('fresh');
  });

  it('reports a second 401 after the repetition without renewing again', async () => {
    storeAccessToken('stale');
    const service = fakeService(fetchMock, {
      'GET /api/groups': () => json({ detail: '无权访问' }, 401),
      'POST /api/auth/refresh': () => json({ access_token: 'fresh' }),
    });
    await expect(apiRequest('/api/groups')).rejects.toMatchObject({ status: 401, message: '无权访问' });
    expect(service.to('GET /api/groups')).toHaveLength(2);
    expect(service.to('POST /api/auth/refresh')).toHaveLength(1);
  });

  it.each([
    ['sign-in', () => apiRequest('/api/auth/login', jsonPost({ email: 'a@b.c', password: 'x' })), 'POST /api/auth/login'],
    ['renewal', () => apiRequest('/api/auth/refresh', jsonPost({})), 'POST /api/auth/refresh'],
    ['sign-out (sent with retry off)', () => apiRequest('/api/auth/logout', jsonPost({}), false), 'POST /api/auth/logout'],
  ])('never follows a 401 of %s with a renewal', async (_name, call, key) => {
    storeAccessToken('stale');
    const service = fakeService(fetchMock, { [key]: () => json({ detail: '邮箱或密码错误' }, 401) });
    await expect(call()).rejects.toMatchObject({ name: 'ApiError', status: 401, message: '邮箱或密码错误' });
    expect(service.requests).toHaveLength(1);
  });

  it('clears the stored session when the service refuses the renewal, and reports the original 401', async () => {
    storeAccessToken('stale');
    const service = fakeService(fetchMock, {
      'GET /api/groups': () => json({ detail: '登录已过期' }, 401),
      'POST /api/auth/refresh': () => json({ detail: 'invalid refresh token' }, 401),
    });
    await expect(apiRequest('/api/groups')).rejects.toMatchObject({ status: 401, message: '登录已过期' });
    expect(service.to('GET /api/groups')).toHaveLength(1);
    expect(currentAccessToken()).toBeNull();
    expect(localStorage.getItem(storageKeys.sessionHint)).toBe('0');
  });

  it('leaves the stored session alone when the service cannot be reached for the renewal', async () => {
    storeAccessToken('stale');
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    await expect(refreshSession()).resolves.toBe(false);
    expect(currentAccessToken()).toBe('stale');
    expect(localStorage.getItem(storageKeys.sessionHint)).toBe('1');
  });

  it('makes no renewal request when renewal is impossible', async () => {
    const service = fakeService(fetchMock);
    localStorage.setItem(storageKeys.sessionHint, '0'); // web, after sign-out
    await expect(refreshSession()).resolves.toBe(false);
    installFakeHost(); // desktop without a stored refresh token
    await expect(refreshSession()).resolves.toBe(false);
    expect(service.requests).toEqual([]);
  });

  it('sends the web renewal with the CSRF header and an empty token, relying on the cookie', async () => {
    const service = fakeService(fetchMock, { 'POST /api/auth/refresh': () => json({ access_token: 'fresh' }) });
    await expect(refreshSession()).resolves.toBe(true);
    const [request] = service.requests;
    expect(request!.url).toBe(`${webBase}/api/auth/refresh`);
    expect(request!.body).toEqual({ refresh_token: '' });
    expect(request!.headers.get('x-csrf-protection')).toBe('1');
    expect(request!.headers.has('authorization')).toBe(false);
  });

  it('on the web, renews only once the lock that every tab shares is granted', async () => {
    const granted = deferred<undefined>();
    const asked: string[] = [];
    const locks = {
      request: async (name: string, work: () => Promise<unknown>) => {
        asked.push(name);
        await granted.promise; // another tab is renewing
        return work();
      },
    };
    vi.stubGlobal('navigator', Object.assign(Object.create(navigator) as Navigator, { locks }));
    try {
      const service = fakeService(fetchMock, { 'POST /api/auth/refresh': () => json({ access_token: 'fresh' }) });
      const renewed = refreshSession();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(asked).toEqual([renewalLockName]);
      expect(service.to('POST /api/auth/refresh')).toHaveLength(0);
      granted.resolve(undefined);
      await expect(renewed).resolves.toBe(true);
      expect(service.to('POST /api/auth/refresh')).toHaveLength(1);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('sends the desktop renewal with the stored refresh token and keeps the rotated one', async () => {
    installFakeHost();
    storeRefreshToken('r1');
    storeAccessToken('stale');
    const service = fakeService(fetchMock, {
      'POST /api/auth/refresh': () => json({ access_token: 'fresh', refresh_token: 'r2' }),
    });
    await expect(refreshSession()).resolves.toBe(true);
    const [request] = service.requests;
    expect(request!.url).toBe(`${buildSettings.serviceOrigin}/api/auth/refresh`);
    expect(request!.body).toEqual({ refresh_token: 'r1' });
    expect(request!.headers.has('x-csrf-protection')).toBe(false);
    expect(request!.headers.has('authorization')).toBe(false);
    expect([currentAccessToken(), storedRefreshToken()]).toEqual(['fresh', 'r2']);
  });
});

describe('failure messages', () => {
  it.each<[string, () => Response, string]>([
    ['a text detail as it stands', () => json({ detail: '邮箱已注册' }, 400), '邮箱已注册'],
    ['any other detail as its JSON text', () => json({ detail: [{ msg: 'x' }] }, 422), '[{"msg":"x"}]'],
    ['a body that is not JSON', () => new Response('<html>oops</html>', { status: 500 }), '请求失败 (500)'],
    ['an empty detail', () => json({ detail: '' }, 503), '请求失败 (503)'],
    ['no body at all', () => new Response(null, { status: 404 }), '请求失败 (404)'],
  ])('take %s', async (_name, answer, message) => {
    fakeService(fetchMock, { 'GET /api/groups': answer });
    const failure = await apiRequest('/api/groups').catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ name: 'ApiError', message, status: answer().status });
    // The binary helper builds the same message, without a status.
    const blobFailure = await apiBlob('/api/groups').catch((error: Error) => error);
    expect(blobFailure).not.toBeInstanceOf(ApiError);
    expect(blobFailure).toMatchObject({ message });
  });

  it('names the base address when the service cannot be reached', async () => {
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    await expect(apiRequest('/api/groups')).rejects.toThrow(
      `无法连接服务器：${webBase}。请确认桌面版填写的是网页版同一个后端地址。`,
    );
    await expect(publicRequest('/api/public/shares/x/launch')).rejects.toThrow(new Error(`无法连接服务器：${webBase}`));
  });

  it('passes a cancellation through unchanged', async () => {
    const cancelled = new DOMException('Request cancelled', 'AbortError');
    fetchMock.mockRejectedValue(cancelled);
    await expect(apiRequest('/api/groups')).rejects.toBe(cancelled);
    await expect(publicRequest('/api/x')).rejects.toBe(cancelled);
  });
});

describe('successful answers', () => {
  it.each<[string, () => Response, unknown]>([
    ['JSON with a charset parameter is parsed', () => json([1], 200, { 'content-type': 'application/json; charset=utf-8' }), [1]],
    ['text/plain gives nothing', () => new Response('ok', { headers: { 'content-type': 'text/plain' } }), undefined],
    ['204 gives nothing', () => new Response(null, { status: 204 }), undefined],
  ])('%s', async (_name, answer, expected) => {
    fakeService(fetchMock, { 'GET /api/groups': answer });
    await expect(apiRequest('/api/groups')).resolves.toEqual(expected);
  });

  it('adds the bearer token to a copy of the caller headers, and none to public requests', async () => {
    storeAccessToken('t1');
    const service = fakeService(fetchMock, {
      'GET /api/groups': () => json([]),
      'POST /api/public/shares/p/launch': () => json({ launch_code: 'c' }),
    });
    const headers = { Accept: 'application/json' };
    await apiRequest('/api/groups', { headers });
    await publicRequest('/api/public/shares/p/launch', { method: 'POST', headers: { Authorization: 'Bearer t1' } });
    expect(headers).toEqual({ Accept: 'application/json' });
    expect(service.requests[0]!.headers.get('authorization')).toBe('Bearer t1');
    expect(service.requests[0]!.headers.get('accept')).toBe('application/json');
    expect(service.requests[1]!.headers.has('authorization')).toBe(false);
  });
});

describe('jsonPost', () => {
  it('adds X-CSRF-Protection on the web only', () => {
    expect(jsonPost({ a: 1 })).toEqual({
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-CSRF-Protection': '1' },
      body: '{"a":1}',
    });
    installFakeHost();
    expect(jsonPost({ a: 1 }).headers).toEqual({ 'Content-Type': 'application/json' });
  });
});

describe('the desktop base setting', () => {
  const origin = buildSettings.serviceOrigin;

  it.each<[string | null, string | null]>([
    [null, null],
    [`${origin}/ `, `${origin}/ `], // the service origin, however written, is left as it is
    ['http://localhost:5173', origin],
    ['https://old.example', origin],
  ])('stored %j is read as the service origin and left as %j', (stored, after) => {
    installFakeHost();
    if (stored !== null) localStorage.setItem(storageKeys.desktopApiBase, stored);
    expect(apiBase()).toBe(origin);
    expect(localStorage.getItem(storageKeys.desktopApiBase)).toBe(after);
  });

  it('is repaired before the first request goes out', async () => {
    installFakeHost();
    localStorage.setItem(storageKeys.desktopApiBase, 'http://127.0.0.1:9999');
    const service = fakeService(fetchMock, { 'GET /api/groups': () => json([]) });
    await apiRequest('/api/groups');
    expect(service.requests[0]!.url).toBe(`${origin}/api/groups`);
    expect(localStorage.getItem(storageKeys.desktopApiBase)).toBe(origin);
  });

  it('stores only the service origin', () => {
    installFakeHost();
    setApiBase('http://evil.example');
    expect(localStorage.getItem(storageKeys.desktopApiBase)).toBe(origin);
    setApiBase(`${origin}//`);
    expect(localStorage.getItem(storageKeys.desktopApiBase)).toBe(origin);
  });
});

describe('isAbortError', () => {
  it.each<[unknown, boolean]>([
    [new DOMException('x', 'AbortError'), true],
    [new Error('The user aborted a request.'), true],
    [new Error('Request Cancelled'), true],
    [new Error('request was canceled'), true],
    [new Error('请求失败 (500)'), false],
    ['aborted', false],
    [null, false],
  ])('%s → %s', (error, expected) => {
    expect(isAbortError(error)).toBe(expected);
  });
});
