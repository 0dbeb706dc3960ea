// The shell on the website against the real local service: an administrator sets the announcement in
// the console, visitors see (and close) it, and full maintenance shuts out everyone but the console.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { type Browser, expect, type Page, test } from '@playwright/test';
import { type RunningService, startLocalService } from './global-setup';

const adminEmail = 'ops@example.com';
const password = 'console-pass-8';

let service: RunningService;
let dataDir: string;

// An administrator exists only from a start that names an existing account: register first, then
// start again over the same data with --admin-email.
test.beforeAll(async ({ playwright }) => {
  dataDir = await mkdtemp(path.join(tmpdir(), 'vmr-web-shell-'));
  const first = await startLocalService([], dataDir);
  try {
    const request = await playwright.request.newContext();
    const registered = await request.post(`${first.origin}/api/auth/register`, {
      data: { email: adminEmail, password, full_name: '运维', code: '' },
      headers: { 'X-CSRF-Protection': '1' },
    });
    expect(registered.ok()).toBe(true);
    await request.dispose();
  } finally {
    await first.stop();
  }
  service = await startLocalService(['--admin-email', adminEmail], dataDir);
});

test.afterAll(async () => {
  await service?.stop();
  if (dataDir) await rm(dataDir, { recursive: true, force: true });
});

/** A page in a browser window of its own: its own session storage, as a new tab or window has. */
async function newWindow(browser: Browser): Promise<Page> {
  const context = await browser.newContext({ baseURL: service.origin });
  return context.newPage();
}

async function signInToConsole(page: Page) {
  await page.goto('/admin');
  await expect(page).toHaveURL(/\/login$/);
  await page.getByLabel('邮箱', { exact: true }).fill(adminEmail);
  await page.getByLabel('密码', { exact: true }).fill(password);
  await page.getByRole('button', { name: '登录' }).click();
  await expect(page.getByRole('heading', { level: 1, name: '概览' })).toBeVisible();
  expect(new URL(page.url()).pathname).toBe('/admin');
}

async function saveAnnouncement(page: Page, { text, full }: { text: string; full: boolean }) {
  const form = page.getByRole('form', { name: '公告与维护' });
  await form.getByRole('checkbox', { name: /显示公告/ }).setChecked(true);
  await form.getByLabel('公告内容').fill(text);
  await form.getByRole('checkbox', { name: /全网维护/ }).setChecked(full);
  await form.getByRole('button', { name: '保存公告' }).click();
  await expect(form.getByRole('status')).toHaveText('公告已保存');
}

test('an announcement set in the console shows on the website until a window closes it', async ({ browser }) => {
  const consolePage = await newWindow(browser);
  await signInToConsole(consolePage);
  await saveAnnouncement(consolePage, { text: '今晚 22:00 系统升级', full: false });

  const visitor = await newWindow(browser);
  await visitor.goto('/features');
  const banner = visitor.getByTestId('announcement');
  await expect(banner).toHaveText('今晚 22:00 系统升级');
  await banner.getByRole('button', { name: '关闭公告' }).click();
  await expect(banner).toHaveCount(0);
  await visitor.getByRole('navigation', { name: '网站导航' }).getByRole('link', { name: '帮助' }).click();
  await expect(visitor.getByRole('heading', { level: 1 })).toBeVisible();
  await expect(banner).toHaveCount(0);
  await visitor.reload();
  await expect(visitor.getByRole('heading', { level: 1 })).toBeVisible();
  await expect(banner).toHaveCount(0);

  // Another window has its own session storage: the notice shows there again.
  const other = await newWindow(browser);
  await other.goto('/');
  await expect(other.getByTestId('announcement')).toHaveText('今晚 22:00 系统升级');

  // The visits were counted: the console's figures include them.
  await consolePage.getByRole('button', { name: '刷新数据' }).click();
  await expect(consolePage.locator('.admin-table')).toContainText('/features');
});

test('full maintenance shows visitors only the maintenance screen, while the console keeps working', async ({
  browser,
}) => {
  const consolePage = await newWindow(browser);
  await signInToConsole(consolePage);
  await saveAnnouncement(consolePage, { text: '数据库迁移中，预计 30 分钟', full: true });
  try {
    const visitor = await newWindow(browser);
    await visitor.goto('/');
    await expect(visitor.getByRole('heading', { level: 1 })).toHaveText('全网维护中');
    await expect(visitor.getByText('数据库迁移中，预计 30 分钟')).toBeVisible();
    await visitor.goto('/login');
    await expect(visitor.getByRole('heading', { level: 1 })).toHaveText('全网维护中');

    // The console, and the sign-in it sends a signed-out visitor to, stay usable.
    const operator = await newWindow(browser);
    await signInToConsole(operator);
    await consolePage.reload();
    await expect(consolePage.getByRole('heading', { level: 1, name: '概览' })).toBeVisible();
  } finally {
    await consolePage.goto('/admin');
    await saveAnnouncement(consolePage, { text: '', full: false });
  }
});
