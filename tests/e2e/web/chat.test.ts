// Paper chat on the website, against a real service seeded with the demo library: a starter question
// answered by the built-in engine, whose citation brings the reader to the quoted passage; a passage
// selected in the reader asked about with "问这段"; a conversation deleted; and, with a slow provider
// stand-in on loopback, an answer still running at a reload that arrives by polling.
import { expect, type Page, test } from '@playwright/test';
import { startSlowProvider } from '../support/slowProvider.mjs';
import { openDemoPaper, useDemoService } from '../support/demo';
import { type RunningService, startLocalService } from './global-setup';

const service = useDemoService();
test.describe.configure({ mode: 'serial' });

const study = (page: Page) => page.getByRole('region', { name: '学习栏' });
const chat = (page: Page) => study(page).locator('.chat-panel');
const reader = (page: Page) => page.locator('.rd-page');

async function openChat(page: Page) {
  await study(page).getByRole('tab', { name: '问答', exact: true }).click();
  await expect(chat(page).getByText('正在打开本文对话…')).toBeHidden({ timeout: 15_000 });
}

test('a starter question is answered from the paper, and a citation shows its quote in the reader', async ({ page }) => {
  test.setTimeout(60_000);
  await openDemoPaper(page, service);
  await expect(reader(page).first()).toBeVisible();
  await openChat(page);
  const panel = chat(page);
  await panel.getByRole('button', { name: /抓住核心发现/ }).click();
  await expect(panel.getByRole('textbox', { name: '提问' })).toHaveValue('这篇论文最重要的科学发现是什么？请结合原文证据解释。');
  await panel.getByRole('button', { name: '发送' }).click();
  const answer = panel.locator('.chat-message-assistant').last();
  await expect(answer.getByText('基于本文')).toBeVisible({ timeout: 30_000 });

  const evidence = answer.locator('.chat-evidence');
  await evidence.locator('summary').click();
  const first = evidence.locator('.chat-evidence-item').first();
  const page1 = Number(/PDF 第 (\d+) 页/.exec(await first.innerText())![1]);
  await answer.getByRole('button', { name: '查看原文依据 1 / Source 1' }).first().click();
  const target = page.locator(`.rd-page[data-page="${page1}"]`);
  await expect(target).toHaveClass(/rd-page-focused/);
  await expect(target.locator('.rd-citation-box').first()).toBeInViewport({ timeout: 10_000 });
  // The marks go after ten seconds.
  await expect(target.locator('.rd-citation-box')).toHaveCount(0, { timeout: 15_000 });

  // The conversation is listed, named after the question.
  await panel.getByRole('button', { name: '本文对话记录' }).click();
  await expect(panel.getByRole('dialog', { name: '本文对话' }).getByText('这篇论文最重要的科学发现是什么？')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(panel.getByRole('dialog')).toBeHidden();
});

test('a passage selected in the reader is asked about, and a conversation is deleted', async ({ page }) => {
  test.setTimeout(60_000);
  await openDemoPaper(page, service);
  // The last conversation reopens; this question starts a new one.
  await openChat(page);
  await chat(page).getByRole('button', { name: '新建对话' }).click();
  await expect(chat(page).getByText('抓住核心发现')).toBeVisible();
  const line = reader(page).first().locator('.textLayer span').filter({ hasText: /\w{4,}/ }).first();
  const box = (await line.boundingBox())!;
  await page.mouse.move(box.x + 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 2, box.y + box.height / 2, { steps: 8 });
  await page.mouse.up();
  await page.locator('[aria-label="文本选区工具栏"]').getByRole('button', { name: /问这段/ }).click();

  const panel = chat(page);
  await expect(panel.getByText('已选原文')).toBeVisible({ timeout: 15_000 });
  await expect(panel.getByText('第 1 页')).toBeVisible();
  await expect(panel.getByRole('textbox', { name: '提问' })).toBeFocused();
  await panel.getByRole('button', { name: '帮我解释这段' }).click();
  await panel.getByRole('textbox', { name: '提问' }).press('Enter');
  const asked = panel.locator('.chat-message-user').last();
  await expect(asked.locator('.chat-passage-chip')).toContainText('P1');
  await expect(panel.locator('.chat-message-assistant').last().locator('.chat-tag')).toBeVisible({ timeout: 30_000 });

  // Two conversations now; the older one goes.
  await panel.getByRole('button', { name: '本文对话记录' }).click();
  const drawer = panel.getByRole('dialog', { name: '本文对话' });
  await expect(drawer.locator('.chat-drawer-list li')).toHaveCount(2);
  await drawer.locator('.chat-drawer-list li').last().getByRole('button', { name: /^删除对话：/ }).click();
  await page.getByRole('dialog', { name: '删除这条对话？' }).getByRole('button', { name: '删除对话' }).click();
  await expect(drawer.locator('.chat-drawer-list li')).toHaveCount(1);
  await page.reload();
  await openChat(page);
  await chat(page).getByRole('button', { name: '本文对话记录' }).click();
  await expect(chat(page).locator('.chat-drawer-list li')).toHaveCount(1);
});

test.describe('with a provider that takes its time', () => {
  let slow: Awaited<ReturnType<typeof startSlowProvider>>;
  const provided = {} as RunningService;
  test.beforeAll(async () => {
    slow = await startSlowProvider({ holdMs: 6000 });
    Object.assign(provided, await startLocalService(['--seed-demo', '--ai-base-url', slow.baseUrl, '--ai-model', 'slow-reader']));
  });
  test.afterAll(async () => {
    await provided.stop?.();
    await slow?.close();
  });

  test('an answer still running at a reload arrives by polling', async ({ page }) => {
    test.setTimeout(60_000);
    await openDemoPaper(page, provided);
    await openChat(page);
    const panel = chat(page);
    await panel.getByRole('textbox', { name: '提问' }).fill('作者用了哪些数据？');
    await panel.getByRole('button', { name: '发送' }).click();
    await expect(panel.getByRole('button', { name: '停止' })).toBeVisible();
    await expect.poll(() => slow.requests, { timeout: 10_000 }).toBe(1);

    await page.reload();
    await openChat(page);
    const answer = chat(page).locator('.chat-message-assistant').last();
    await expect(answer.locator('.chat-pending')).toBeVisible();
    await expect(answer.getByText('基于本文')).toBeVisible({ timeout: 20_000 });
    await expect(answer).toContainText('本文给出的主要依据见原文');
    await expect(answer.getByRole('button', { name: '查看原文依据 1 / Source 1' })).toBeVisible();
    await expect(chat(page).getByRole('button', { name: '这些依据出自哪一节？' })).toBeVisible();
  });
});
