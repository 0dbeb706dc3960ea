// The demo library on the website: a service seeded with it for the file's tests, and the demo
// account signed in through the login page.
import { expect, type Page, test } from '@playwright/test';
import { type RunningService, startLocalService } from '../web/global-setup';

export const demoEmail = 'demo@vellumora.local';
export const demoPaperName = 'Attention_Mechanisms_for_Neural_Machine_Translation.pdf';

/**
 * A service seeded with the demo library, started before the calling file's tests and stopped after
 * them. The object is filled in when the service starts, so read it inside tests only. `flags` gives
 * further command-line flags when the service starts (after earlier beforeAll hooks ran).
 */
export function useDemoService(flags: () => string[] = () => []): RunningService {
  const service = {} as RunningService;
  test.beforeAll(async () => {
    Object.assign(service, await startLocalService(['--seed-demo', ...flags()]));
    expect(service.demoPassword, 'the seeded service kept no demo password').toBeTruthy();
  });
  test.afterAll(async () => {
    await service.stop?.();
  });
  return service;
}

/** Signs the demo account in on the login page; ends on the library. */
export async function signInAsDemo(page: Page, service: RunningService): Promise<void> {
  await page.goto(`${service.origin}/login`);
  await page.getByLabel('邮箱', { exact: true }).fill(demoEmail);
  await page.getByLabel('密码', { exact: true }).fill(service.demoPassword!);
  await page.getByRole('button', { name: '登录' }).click();
  await expect(page).toHaveURL(/\/app\/group\/\d+$/);
}

/** Signs in and opens the demo paper in the reader; gives the paper's id. */
export async function openDemoPaper(page: Page, service: RunningService): Promise<number> {
  await signInAsDemo(page, service);
  await page.getByRole('button', { name: /我的收藏/ }).click();
  await page.getByRole('row', { name: `打开「${demoPaperName}」阅读` }).click();
  await expect(page).toHaveURL(/\/app\/paper\/\d+$/);
  return Number(/\/app\/paper\/(\d+)$/.exec(page.url())![1]);
}
