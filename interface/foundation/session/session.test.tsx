// The session as the user meets it: start-up, the guard, and the three account screens, rendered with
// the real route table against a fake service.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { User } from '../api/accountTypes';
import { fakeService, json, type Route } from '../api/testing/fakeService';
import { buildSettings } from '../generated/buildSettings';
import { serviceFetch } from '../platform/serviceFetch';
import { installFakeHost } from '../platform/testing/fakeHost';
import { renderApp } from '../shell/testing/renderApp';
import { storageKeys } from '../storage';
import { useAuth } from './AuthProvider';
import { storeAccessToken, storeRefreshToken } from './tokenStore';

vi.mock('../platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
const fetchMock = vi.mocked(serviceFetch);

const user: User = {
  id: 5,
  email: 'li@example.cn',
  full_name: '李雷',
  role: 'user',
  avatar_kind: 'default',
  avatar_key: '',
  preferred_model: '',
};

const options = (emailVerification: boolean, passwordReset: boolean): Route => () =>
  json({ email_verification: emailVerification, password_reset: passwordReset });

function serve(routes: Record<string, Route> = {}) {
  return fakeService(fetchMock, {
    'GET /api/auth/register-options': options(true, true),
    'POST /api/auth/login': () => json({ access_token: 'a1' }),
    'GET /api/auth/me': () => json(user),
    'POST /api/auth/logout': () => new Response(null, { status: 204 }),
    'POST /api/auth/send-code': () => json({ ok: true }),
    'POST /api/auth/send-reset-code': () => json({ ok: true }),
    'POST /api/auth/register': () => json(user, 201),
    'POST /api/auth/reset-password': () => json({ ok: true }),
    ...routes,
  });
}

function renderAt(path: string) {
  return renderApp(path).router;
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const submit = (formName: string) => fireEvent.submit(screen.getByRole('form', { name: formName }));
const alertText = () => screen.getByRole('alert').textContent;
const statusText = () => screen.getByRole('status').textContent;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  storeAccessToken(null);
});

afterEach(() => {
  delete (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
  vi.useRealTimers();
});

describe('start-up and the guard', () => {
  it('on the web after a sign-out, makes no renewal request and sends /app visitors to sign-in', async () => {
    localStorage.setItem(storageKeys.sessionHint, '0');
    const service = serve();
    const router = renderAt('/app');
    await screen.findByRole('button', { name: '登录' });
    expect(router.state.location.pathname).toBe('/login');
    // The frame's announcement and page-view requests aside, only the screen's options are asked for.
    const accountRequests = () => service.requests.map((r) => r.path).filter((path) => path.startsWith('/api/auth/'));
    await waitFor(() => expect(accountRequests()).toEqual(['/api/auth/register-options']));
  });

  it('on the desktop without a refresh token, makes no renewal request', async () => {
    installFakeHost();
    const service = serve();
    renderAt('/app/group/5');
    await screen.findByRole('button', { name: '登录' });
    expect(service.to('POST /api/auth/refresh')).toEqual([]);
    expect(service.to('GET /api/auth/me')).toEqual([]);
  });

  it('on the desktop, renews with the stored refresh token and opens the workspace', async () => {
    installFakeHost();
    storeRefreshToken('r1');
    const service = serve({ 'POST /api/auth/refresh': () => json({ access_token: 'a2', refresh_token: 'r2' }) });
    renderAt('/app');
    expect(screen.getByText('加载中…').tagName).toBe('P');
    expect((await screen.findByTestId('account-email')).textContent).toBe(user.email);
    expect(service.to('POST /api/auth/refresh')[0]!.body).toEqual({ refresh_token: 'r1' });
    expect(service.to('GET /api/auth/me')[0]!.headers.get('authorization')).toBe('Bearer a2');
    expect(localStorage.getItem(storageKeys.refreshToken)).toBe('r2');
  });

  it('clears the stored session when the user record cannot be read', async () => {
    storeAccessToken('a1');
    serve({ 'GET /api/auth/me': () => json({ detail: 'boom' }, 500) });
    renderAt('/app');
    await screen.findByRole('button', { name: '登录' });
    expect(sessionStorage.getItem(storageKeys.accessToken)).toBeNull();
    expect(localStorage.getItem(storageKeys.sessionHint)).toBe('0');
  });

  it('returns to the guarded path (without its query) after signing in', async () => {
    localStorage.setItem(storageKeys.sessionHint, '0');
    const service = serve();
    const router = renderAt('/app/group/5?sort=year');
    await screen.findByRole('button', { name: '登录' });
    type('邮箱', user.email);
    type('密码', 'correct horse');
    fireEvent.click(screen.getByRole('button', { name: '登录' }));
    expect(screen.getByRole('button', { name: '登录中…' })).toHaveProperty('disabled', true);
    await screen.findByTestId('account-email');
    expect(router.state.location.pathname).toBe('/app/group/5');
    expect(service.to('POST /api/auth/login')[0]!.body).toEqual({
      email: user.email,
      password: 'correct horse',
      client: 'web',
    });
    expect(localStorage.getItem(storageKeys.sessionHint)).toBe('1');
  });

  it('signs out: tells the service, forgets the tokens and shows sign-in', async () => {
    storeAccessToken('a1');
    const service = serve();
    const router = renderAt('/app');
    fireEvent.click(await screen.findByRole('button', { name: '退出登录' }));
    await screen.findByRole('button', { name: '登录' });
    expect(router.state.location.pathname).toBe('/login');
    expect(service.to('POST /api/auth/logout')[0]!.body).toEqual({ refresh_token: '' });
    expect(sessionStorage.getItem(storageKeys.accessToken)).toBeNull();
    expect(localStorage.getItem(storageKeys.sessionHint)).toBe('0');
  });

  it('signs out locally even when the service cannot be reached', async () => {
    storeAccessToken('a1');
    serve({ 'POST /api/auth/logout': () => Promise.reject(new TypeError('Failed to fetch')) });
    renderAt('/app');
    fireEvent.click(await screen.findByRole('button', { name: '退出登录' }));
    await screen.findByRole('button', { name: '登录' });
    expect(sessionStorage.getItem(storageKeys.accessToken)).toBeNull();
  });

  it.each(['/login', '/register', '/reset-password'])('sends a signed-in user from %s to the workspace', async (path) => {
    storeAccessToken('a1');
    serve();
    const router = renderAt(path);
    await screen.findByTestId('account-email');
    expect(router.state.location.pathname).toBe('/app');
  });

  it('refuses useAuth outside the provider', () => {
    const Probe = () => <>{useAuth().user?.email}</>;
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<Probe />)).toThrow('useAuth must be used within AuthProvider');
  });
});

describe('the sign-in screen', () => {
  it('shows the service message of a refused sign-in', async () => {
    serve({ 'POST /api/auth/login': () => json({ detail: '邮箱或密码错误' }, 401) });
    renderAt('/login');
    type('邮箱', user.email);
    type('密码', 'wrong');
    submit('登录');
    await waitFor(() => expect(alertText()).toBe('邮箱或密码错误'));
    expect(screen.getByRole('button', { name: '登录' })).toHaveProperty('disabled', false);
  });

  it.each<[string, Route, boolean]>([
    ['the service offers it', options(false, true), true],
    ['the service does not', options(false, false), false],
    ['the options cannot be read', () => json({}, 500), false],
  ])('offers the reset link only when %s', async (_name, answer, shown) => {
    const service = serve({ 'GET /api/auth/register-options': answer });
    renderAt('/login');
    await waitFor(() => expect(service.to('GET /api/auth/register-options')).toHaveLength(1));
    await act(async () => undefined);
    expect(screen.queryByRole('link', { name: '忘记密码？' }) !== null).toBe(shown);
    expect(document.title).toBe('登录 Vellumora');
    expect(document.querySelector('meta[name="robots"]')?.getAttribute('content')).toBe('noindex,nofollow');
  });

  it('stores the service base anew on the desktop when it opens', async () => {
    installFakeHost();
    localStorage.setItem(storageKeys.desktopApiBase, 'http://127.0.0.1:5173');
    serve();
    renderAt('/login');
    await screen.findByRole('button', { name: '登录' });
    expect(localStorage.getItem(storageKeys.desktopApiBase)).toBe(buildSettings.serviceOrigin);
    // The desktop frame has no way back to a home page.
    expect(screen.queryByRole('link', { name: /返回首页/ })).toBeNull();
  });
});

describe('the registration screen', () => {
  async function openRegistration(verification = true) {
    const service = serve({ 'GET /api/auth/register-options': options(verification, false) });
    const router = renderAt('/register');
    if (verification) await screen.findByLabelText('邮箱验证码');
    else await act(async () => undefined);
    return { service, router };
  }

  it.each<[string, Record<string, string>, string]>([
    ['a blank name', { 名称: '  ', '密码（至少 8 位）': '1234567', 确认密码: 'x' }, '请填写名称'],
    ['a 7-character password', { 名称: '李雷', '密码（至少 8 位）': '1234567', 确认密码: 'x' }, '密码至少 8 位'],
    ['different passwords', { 名称: '李雷', '密码（至少 8 位）': '12345678', 确认密码: '12345679' }, '两次输入的密码不一致'],
    ['a blank code', { 名称: '李雷', '密码（至少 8 位）': '12345678', 确认密码: '12345678', 邮箱验证码: ' ' }, '请输入邮箱验证码'],
  ])('reports %s first', async (_name, fields, message) => {
    const { service } = await openRegistration();
    type('邮箱', user.email);
    for (const [label, value] of Object.entries(fields)) type(label, value);
    submit('注册');
    expect(alertText()).toBe(message);
    expect(service.to('POST /api/auth/register')).toEqual([]);
  });

  it('registers with the trimmed name and code, signs in and opens the workspace', async () => {
    const { service, router } = await openRegistration();
    type('名称', ' 李雷 ');
    type('邮箱', user.email);
    type('邮箱验证码', ' 123456 ');
    type('密码（至少 8 位）', '12345678');
    type('确认密码', '12345678');
    submit('注册');
    expect(screen.getByRole('button', { name: '注册中…' })).toHaveProperty('disabled', true);
    await screen.findByTestId('account-email');
    expect(router.state.location.pathname).toBe('/app');
    expect(service.to('POST /api/auth/register')[0]!.body).toEqual({
      email: user.email,
      password: '12345678',
      full_name: '李雷',
      code: '123456',
    });
    expect(service.to('POST /api/auth/login')).toHaveLength(1);
  });

  it('sends an empty code when the service asks for none', async () => {
    const { service } = await openRegistration(false);
    expect(screen.queryByLabelText('邮箱验证码')).toBeNull();
    type('名称', '李雷');
    type('邮箱', user.email);
    type('密码（至少 8 位）', '12345678');
    type('确认密码', '12345678');
    submit('注册');
    await screen.findByTestId('account-email');
    expect(service.to('POST /api/auth/register')[0]!.body).toMatchObject({ code: '' });
  });

  it('limits the inputs: six code characters, 72 password characters', async () => {
    await openRegistration();
    const code = screen.getByLabelText('邮箱验证码');
    expect([code.getAttribute('maxlength'), code.getAttribute('inputmode'), code.getAttribute('placeholder')]).toEqual([
      '6',
      'numeric',
      '6 位验证码',
    ]);
    expect(screen.getByLabelText('密码（至少 8 位）').getAttribute('maxlength')).toBe('72');
    expect(screen.getByLabelText('确认密码').getAttribute('maxlength')).toBe('72');
  });

  it('checks the e-mail before sending a code, then counts down 60 seconds', async () => {
    const { service } = await openRegistration();
    vi.useFakeTimers();
    const button = () => screen.getByRole('button', { name: /发送验证码|\d+s|发送中…/ });

    type('邮箱', 'li@example');
    fireEvent.click(button());
    expect(alertText()).toBe('请先填写正确的邮箱');
    expect(service.to('POST /api/auth/send-code')).toEqual([]);

    type('邮箱', user.email);
    fireEvent.click(button());
    expect(button().textContent).toBe('发送中…');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(statusText()).toBe('验证码已发送，请查收邮箱（10 分钟内有效）');
    expect(alertText()).toBe('');
    expect([button().textContent, (button() as HTMLButtonElement).disabled]).toEqual(['60s', true]);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(button().textContent).toBe('59s');
    for (let second = 0; second < 59; second += 1) await act(() => vi.advanceTimersByTimeAsync(1000));
    expect([button().textContent, (button() as HTMLButtonElement).disabled]).toEqual(['发送验证码', false]);
    expect(service.to('POST /api/auth/send-code')[0]!.body).toEqual({ email: user.email });
  });

  it('shows the service message when a code cannot be sent', async () => {
    await openRegistration();
    serve({ 'POST /api/auth/send-code': () => json({ detail: '发送太频繁' }, 429) });
    type('邮箱', user.email);
    fireEvent.click(screen.getByRole('button', { name: '发送验证码' }));
    await waitFor(() => expect(alertText()).toBe('发送太频繁'));
    expect(screen.getByRole('button', { name: '发送验证码' })).toHaveProperty('disabled', false);
  });

  it('opens the legal pages in a new tab on the web', async () => {
    await openRegistration(false);
    const terms = screen.getByRole('link', { name: '用户协议' });
    expect([terms.getAttribute('href'), terms.getAttribute('target'), terms.getAttribute('rel')]).toEqual([
      '/terms',
      '_blank',
      'noopener noreferrer',
    ]);
    expect(screen.getByRole('link', { name: '隐私政策' }).getAttribute('href')).toBe('/privacy');
  });

  it('opens the legal pages through the host on the desktop, with a message when that fails', async () => {
    const host = installFakeHost((call) => {
      if (call.op === 'open_external_url') throw new Error('打开链接失败');
      return null;
    });
    await openRegistration(false);
    const privacy = screen.getByRole('link', { name: '隐私政策' });
    expect(privacy.getAttribute('href')).toBe(`${buildSettings.serviceOrigin}/privacy`);
    fireEvent.click(privacy);
    await waitFor(() => expect(alertText()).toBe('无法打开页面，请稍后重试'));
    expect(host.callsOf('command', 'open_external_url')).toEqual([
      { facility: 'command', op: 'open_external_url', args: { url: `${buildSettings.serviceOrigin}/privacy` } },
    ]);
  });
});

describe('the password-reset screen', () => {
  it.each<[string, Record<string, string>, string]>([
    ['a blank code', { 邮箱验证码: ' ', '新密码（至少 8 位）': '1', 确认新密码: '2' }, '请输入邮箱验证码'],
    ['a 7-character password', { 邮箱验证码: '123456', '新密码（至少 8 位）': '1234567', 确认新密码: '2' }, '新密码至少 8 位'],
    ['different passwords', { 邮箱验证码: '123456', '新密码（至少 8 位）': '12345678', 确认新密码: '87654321' }, '两次输入的密码不一致'],
  ])('reports %s first', async (_name, fields, message) => {
    const service = serve();
    renderAt('/reset-password');
    type('邮箱', user.email);
    for (const [label, value] of Object.entries(fields)) type(label, value);
    submit('重置密码');
    expect(alertText()).toBe(message);
    expect(service.to('POST /api/auth/reset-password')).toEqual([]);
  });

  it('resets with the trimmed code and sends the user to sign in with a notice', async () => {
    const service = serve();
    const router = renderAt('/reset-password');
    expect(document.title).toBe('找回 Vellumora 密码');
    type('邮箱', user.email);
    type('邮箱验证码', ' 654321');
    type('新密码（至少 8 位）', 'n3w-passw0rd');
    type('确认新密码', 'n3w-passw0rd');
    fireEvent.click(screen.getByRole('button', { name: '重置密码' }));
    await screen.findByRole('button', { name: '登录' });
    expect(router.state.location.pathname).toBe('/login');
    expect(router.state.historyAction).toBe('REPLACE');
    expect(statusText()).toBe('密码已重置，请用新密码登录');
    expect(service.to('POST /api/auth/reset-password')[0]!.body).toEqual({
      email: user.email,
      code: '654321',
      new_password: 'n3w-passw0rd',
    });
  });

  it('shows the service message of a refused reset', async () => {
    serve({ 'POST /api/auth/reset-password': () => json({ detail: '验证码错误或已过期' }, 400) });
    renderAt('/reset-password');
    type('邮箱', user.email);
    type('邮箱验证码', '000000');
    type('新密码（至少 8 位）', '12345678');
    type('确认新密码', '12345678');
    submit('重置密码');
    await waitFor(() => expect(alertText()).toBe('验证码错误或已过期'));
  });
});
