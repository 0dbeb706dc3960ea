// Accounts on the website against the real local service (started with --dev-outbox and
// --require-registration-code): registration with an e-mail code, sign-out, sign-in, staying signed in,
// and the service's own refusal messages.
import { type APIRequestContext, expect, type Page, test } from '@playwright/test';
import { startLocalService } from './global-setup';

const password = 'correct-horse-8';

/** An address no other test (or earlier run against the same data) has used. */
const freshEmail = (label: string) => `${label}-${Date.now()}-${Math.floor(Math.random() * 1e6)}@example.com`;

/** The newest code of `purpose` sent to `email`, read from the development outbox of the service at `origin`. */
async function latestCode(request: APIRequestContext, email: string, purpose: string, origin = ''): Promise<string> {
  let code: string | undefined;
  await expect
    .poll(async () => {
      const answer = await request.get(`${origin}/api/_dev/outbox?email=${encodeURIComponent(email)}`);
      expect(answer.ok()).toBe(true);
      const { messages } = (await answer.json()) as { messages: { purpose: string; code: string }[] };
      code = messages.filter((message) => message.purpose === purpose).at(-1)?.code;
      return code;
    })
    .toBeTruthy();
  return code!;
}

/** Registers an account directly with the service (send a code, read it, register). */
async function registerThroughService(request: APIRequestContext, email: string, fullName: string) {
  const csrf = { 'X-CSRF-Protection': '1' };
  expect((await request.post('/api/auth/send-code', { data: { email }, headers: csrf })).ok()).toBe(true);
  const code = await latestCode(request, email, 'register');
  const registered = await request.post('/api/auth/register', {
    data: { email, password, full_name: fullName, code },
    headers: csrf,
  });
  expect(registered.ok()).toBe(true);
}

async function signIn(page: Page, email: string, secret: string) {
  await page.getByLabel('邮箱', { exact: true }).fill(email);
  await page.getByLabel('密码', { exact: true }).fill(secret);
  await page.getByRole('button', { name: '登录' }).click();
}

const sessionHint = (page: Page) => page.evaluate(() => localStorage.getItem('vmr.sessionHint'));

test('a visitor registers with an e-mail code, signs out, signs in and stays signed in', async ({ page, request }) => {
  const email = freshEmail('register');
  await page.goto('/register');
  await expect(page).toHaveTitle('注册 Vellumora');

  await page.getByLabel('名称').fill('  李雷 ');
  await page.getByLabel('邮箱', { exact: true }).fill(email);
  await page.getByRole('button', { name: '发送验证码' }).click();
  await expect(page.getByRole('status')).toHaveText('验证码已发送，请查收邮箱（10 分钟内有效）');
  await expect(page.getByRole('button', { name: /^\d+s$/ })).toBeDisabled();

  await page.getByLabel('邮箱验证码').fill(await latestCode(request, email, 'register'));
  await page.getByLabel('密码（至少 8 位）').fill(password);
  await page.getByLabel('确认密码').fill(password);
  await page.getByRole('button', { name: '注册' }).click();

  await expect(page.getByTestId('account-email')).toHaveText(email);
  expect(new URL(page.url()).pathname).toMatch(/^\/app(\/|$)/);
  await expect(page.getByText('李雷', { exact: true })).toBeVisible();
  expect(await sessionHint(page)).toBe('1');

  // A reload keeps the tab's session; a new tab renews it silently with the service's cookie.
  await page.reload();
  await expect(page.getByTestId('account-email')).toHaveText(email);
  const secondTab = await page.context().newPage();
  const renewal = secondTab.waitForRequest((r) => r.url().endsWith('/api/auth/refresh') && r.method() === 'POST');
  await secondTab.goto('/app/group/1');
  expect((await renewal).headers()['x-csrf-protection']).toBe('1');
  await expect(secondTab.getByTestId('account-email')).toHaveText(email);
  await secondTab.close();

  await page.getByRole('button', { name: '退出登录' }).click();
  await expect(page.getByRole('button', { name: '登录' })).toBeVisible();
  expect(new URL(page.url()).pathname).toBe('/login');
  expect(await sessionHint(page)).toBe('0');

  // Signed out, a reload makes no renewal attempt and the workspace stays closed.
  const renewals: string[] = [];
  page.on('request', (r) => {
    if (r.url().endsWith('/api/auth/refresh')) renewals.push(r.url());
  });
  await page.goto('/app');
  await expect(page.getByRole('button', { name: '登录' })).toBeVisible();
  expect(renewals).toEqual([]);

  await signIn(page, email, password);
  await expect(page.getByTestId('account-email')).toHaveText(email);
  expect(new URL(page.url()).pathname).toMatch(/^\/app(\/|$)/);
  await page.reload();
  await expect(page.getByTestId('account-email')).toHaveText(email);
});

test('a wrong password shows the service message and keeps the visitor on sign-in', async ({ page, request }) => {
  const email = freshEmail('wrong-password');
  await registerThroughService(request, email, '王芳');
  // The refusal the service gives for these credentials, asked directly.
  const refusal = await request.post('/api/auth/login', {
    data: { email, password: 'not-the-password', client: 'web' },
    headers: { 'X-CSRF-Protection': '1' },
  });
  expect(refusal.status()).toBe(401);
  const { detail } = (await refusal.json()) as { detail: string };
  expect(detail).toBeTruthy();

  await page.goto('/login');
  await expect(page).toHaveTitle('登录 Vellumora');
  await signIn(page, email, 'not-the-password');
  await expect(page.getByRole('alert')).toHaveText(detail);
  await expect(page.getByRole('button', { name: '登录' })).toBeEnabled();
  expect(new URL(page.url()).pathname).toBe('/login');
});

test('a password is reset with an e-mail code, and the new one signs in', async ({ page, request }) => {
  // The service sends one code per address per minute, whatever it is for; an account registered
  // with a code could not ask for a reset code within this test. This service registers without one.
  const service = await startLocalService(['--dev-outbox']);
  try {
    const email = freshEmail('reset');
    const registered = await request.post(`${service.origin}/api/auth/register`, {
      data: { email, password, full_name: '韩梅梅', code: '' },
      headers: { 'X-CSRF-Protection': '1' },
    });
    expect(registered.ok()).toBe(true);

    await page.goto(`${service.origin}/login`);
    await page.getByRole('link', { name: '忘记密码？' }).click();
    await expect(page).toHaveTitle('找回 Vellumora 密码');
    await page.getByLabel('邮箱', { exact: true }).fill(email);
    await page.getByRole('button', { name: '发送验证码' }).click();
    await expect(page.getByRole('status')).toHaveText('验证码已发送，请查收邮箱（10 分钟内有效）');
    await page.getByLabel('邮箱验证码').fill(await latestCode(request, email, 'reset_password', service.origin));
    await page.getByLabel('新密码（至少 8 位）').fill('brand-new-pass');
    await page.getByLabel('确认新密码').fill('brand-new-pass');
    await page.getByRole('button', { name: '重置密码' }).click();

    await expect(page.getByRole('status')).toHaveText('密码已重置，请用新密码登录');
    expect(new URL(page.url()).pathname).toBe('/login');
    await signIn(page, email, password);
    await expect(page.getByRole('alert')).not.toBeEmpty(); // the old password no longer works
    await signIn(page, email, 'brand-new-pass');
    await expect(page.getByTestId('account-email')).toHaveText(email);
  } finally {
    await service.stop();
  }
});

test('the account screens link to each other and to the home page', async ({ page }) => {
  await page.goto('/login');
  await page.getByRole('link', { name: '注册' }).click();
  expect(new URL(page.url()).pathname).toBe('/register');
  await expect(page.getByRole('link', { name: '用户协议' })).toHaveAttribute('target', '_blank');
  await page.getByRole('link', { name: '登录' }).click();
  expect(new URL(page.url()).pathname).toBe('/login');
  await page.getByRole('link', { name: /返回首页/ }).first().click();
  await expect(page.getByRole('heading', { level: 1 })).toHaveText('让每一篇文献，读得更透、引得更准');
});
