// The allowance and the account overview on the website, against a real service: the sidebar shows the
// allowance, a summary run by the built-in engine lowers it and its charge appears in the overview's
// ledger; and the selected papers of the list are exported under the name the service gives.
import { readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, type Page, test } from '@playwright/test';
import { demoPaperName, openDemoPaper, signInAsDemo } from '../support/demo';
import { type RunningService, startLocalService } from './global-setup';

test.describe.configure({ mode: 'serial' });

const admin = { email: 'ops@example.cn', password: 'Ops-password-1' };
// Small enough that one short summary visibly lowers the rounded percent.
const freeWeeklyTokens = 20_000;

async function call(origin: string, method: string, route: string, body?: unknown, token?: string) {
  const response = await fetch(origin + route, {
    method,
    headers: {
      'content-type': 'application/json',
      ...(token === undefined ? {} : { authorization: `Bearer ${token}` }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  expect(response.ok, `${method} ${route}: ${response.status} ${text}`).toBe(true);
  return text === '' ? {} : (JSON.parse(text) as Record<string, unknown>);
}

/**
 * The demo library with an administrator beside it (made one at a restart, as the option requires an
 * existing account), who lowers the free plan's weekly allowance before the demo account first uses it.
 */
const service = {} as RunningService;
let dataDir = '';
test.beforeAll(async () => {
  dataDir = await mkdtemp(path.join(tmpdir(), 'vmr-web-account-'));
  const first = await startLocalService(['--seed-demo'], dataDir);
  await call(first.origin, 'POST', '/api/auth/register', { ...admin, full_name: '运维', code: '' });
  await first.stop();
  Object.assign(service, await startLocalService(['--seed-demo', '--admin-email', admin.email], dataDir));
  const login = await call(service.origin, 'POST', '/api/auth/login', { ...admin, client: 'desktop' });
  const token = String(login.access_token);
  const { plans } = (await call(service.origin, 'GET', '/api/membership/plans')) as { plans: { code: string }[] };
  const free = plans.find((plan) => plan.code === 'free');
  await call(service.origin, 'PUT', '/api/admin/membership/plans/free', { ...free, weekly_token_quota: freeWeeklyTokens }, token);
});
test.afterAll(async () => {
  await service.stop?.();
  await rm(dataDir, { recursive: true, force: true });
});

/** Runs a summary of `paperId` through the service's stream, as the study panel does; gives its events. */
async function summarize(page: Page, paperId: number): Promise<string> {
  return page.evaluate(async (id) => {
    const token = sessionStorage.getItem('vmr.accessToken') ?? '';
    const response = await fetch(`/api/papers/${id}/summarize/stream`, {
      method: 'POST',
      credentials: 'include',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}`, 'X-CSRF-Protection': '1' },
      body: JSON.stringify({ model: '', summary_type: 'academic_summary' }),
    });
    return `${response.status}\n${await response.text()}`;
  }, paperId);
}

test('an AI run lowers the allowance in the sidebar and is listed in the account ledger', async ({ page }) => {
  test.setTimeout(90_000);
  const paperId = await openDemoPaper(page, service);
  // The reading layout has no sidebar: back to the library, where the allowance is shown.
  await page.getByRole('button', { name: '关闭当前文献标签' }).click();
  const meter = page.locator('.ws-allowance').getByRole('meter', { name: '本周 AI 额度' });
  await expect(meter).toHaveAttribute('aria-valuetext', '100%');

  const events = await summarize(page, paperId);
  expect(events).toMatch(/^200\n/);
  expect(events).toContain('"complete"');

  // The workspace re-reads the allowance when the window gains focus.
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await expect(meter).not.toHaveAttribute('aria-valuetext', '100%');
  const shown = Number((await meter.getAttribute('aria-valuenow')) ?? '100');
  expect(shown).toBeLessThan(100);

  await page.getByRole('button', { name: /本周 AI 额度/ }).click();
  await page.getByRole('button', { name: '查看账户明细' }).click();
  const overview = page.getByRole('dialog', { name: '会员与账户' });
  await expect(overview.getByRole('meter', { name: '本周 AI 额度' })).toHaveAttribute('aria-valuenow', String(shown));
  const charge = overview.locator('tr[data-kind="settle"]');
  await expect(charge).toHaveCount(1);
  await expect(charge).toContainText('任务结算');
  await expect(charge).toContainText(/−\d/);
  await expect(overview.locator('tr[data-kind="reserve"]')).toContainText('任务冻结');

  await page.keyboard.press('Escape');
  await expect(overview).toHaveCount(0);
  await expect(page.getByRole('button', { name: /本周 AI 额度/ })).toBeFocused();
});

test('the selected papers are exported under the name the service gives', async ({ page }) => {
  await signInAsDemo(page, service);
  await page.getByRole('button', { name: /我的收藏/ }).click();
  await page.getByRole('checkbox', { name: `选择「${demoPaperName}」` }).check();
  const exports = page.getByRole('group', { name: '导出所选文献' });
  const [file] = await Promise.all([page.waitForEvent('download'), exports.getByRole('button', { name: 'RIS' }).click()]);
  expect(file.suggestedFilename()).toBe('references.ris');
  const text = readFileSync(await file.path(), 'utf8');
  expect(text).toMatch(/^TY {2}- /m);
  expect(text.match(/^ER {2}-/gm)).toHaveLength(1);
});
