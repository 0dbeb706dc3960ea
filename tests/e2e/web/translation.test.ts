// AI translation on the website, against a real service whose AI provider is an OpenAI-compatible
// stand-in on loopback: a dropped paper with a figure is translated in full while the stages move, the
// document is read, its figure opens in the dialog and leads back to the source page; a second job is
// stopped and the first translation stays; a selected passage is translated at once by machine and by AI.
import { expect, type Page, test } from '@playwright/test';
import { type ChatStandIn, startChatStandIn } from '../support/chatStandIn';
import { signInAsDemo, useDemoService } from '../support/demo';
import { dropFiles } from '../support/files';
import { figureCaption, makeTranslationPaper } from '../support/translationPaper.mjs';

let standIn: ChatStandIn;
test.beforeAll(async () => {
  standIn = await startChatStandIn();
});
test.afterAll(async () => {
  await standIn?.close();
});
const service = useDemoService(() => ['--ai-base-url', standIn.url, '--ai-model', 'stand-in-translator']);
test.describe.configure({ mode: 'serial' });

const panel = (page: Page) => page.getByRole('region', { name: '学习栏' });
const stageLabels = /等待翻译|识别正文与论文图片|正在翻译正文|检查译文完整性|整理图文排版|保存全文译文/;

async function openFigurePaper(page: Page): Promise<void> {
  await signInAsDemo(page, service);
  await dropFiles(page.locator('.ws-sidebar'), [{ name: 'attention-figure.pdf', bytes: makeTranslationPaper() }]);
  await expect(page).toHaveURL(/\/app\/paper\/\d+$/, { timeout: 20_000 });
  await panel(page).getByRole('tab', { name: '翻译', exact: true }).click();
}

/** Drags across the reader's first line of text that contains `text`, and asks for its translation. */
async function translateLine(page: Page, text: string): Promise<void> {
  const line = page.locator('.rd-page .textLayer span').filter({ hasText: text }).first();
  await line.scrollIntoViewIfNeeded({ timeout: 20_000 });
  const box = (await line.boundingBox())!;
  await page.mouse.move(box.x + 1, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 1, box.y + box.height / 2, { steps: 8 });
  await page.mouse.up();
  await page.getByRole('toolbar', { name: '文本选区工具栏' }).getByRole('button', { name: '翻译', exact: true }).click();
}

test('a paper is translated in full, read with its figure, and a stopped second job keeps it', async ({ page }) => {
  test.setTimeout(120_000);
  await openFigurePaper(page);
  const study = panel(page);
  await expect(study.getByText('把全文整理成舒适的图文译文')).toBeVisible();

  await study.getByRole('button', { name: '翻译全文' }).click();
  await expect(study.getByRole('progressbar', { name: '当前阶段进度' })).toBeVisible();
  await expect(study.locator('.tr-progress-line')).toContainText(stageLabels);

  const documentView = study.locator('.tr-document');
  await expect(study.getByText('已保存')).toBeVisible({ timeout: 60_000 });
  await expect(documentView).toContainText('译', { timeout: 20_000 });
  await expect(documentView.getByText('文末参考文献（原文）')).toBeVisible();
  await expect(documentView).toContainText('Attention is all you need');

  // The figure loads when it comes near, opens in the dialog and leads back to its source page.
  const figure = documentView.getByRole('button', { name: /^查看原图/ }).first();
  await figure.scrollIntoViewIfNeeded();
  await figure.click();
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByText('原文第 1 页')).toBeVisible();
  await dialog.getByRole('button', { name: '放大' }).click();
  await expect(dialog.getByRole('button', { name: /适应窗口 150%/ })).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);
  await figure.click();
  await page.getByRole('dialog').getByRole('button', { name: '回到原文' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await expect(page.locator('.rd-page[data-page="1"].rd-page-focused')).toBeVisible();

  // A second job, held up by a slow provider, is stopped: the first translation stays readable.
  standIn.delayMs = 3000;
  await study.getByRole('button', { name: '重新翻译' }).click();
  await expect(study.getByText('完成后自动更新下方译文，当前版本仍可阅读。')).toBeVisible({ timeout: 20_000 });
  await study.getByRole('button', { name: '停止翻译' }).click();
  await expect(study.getByText('本次翻译已停止，可点击上方按钮重新翻译。')).toBeVisible({ timeout: 30_000 });
  await expect(study.getByText('上次完整译文已保留。')).toBeVisible();
  await expect(documentView.getByText('文末参考文献（原文）')).toBeVisible();
  standIn.delayMs = 0;
});

test('a selected passage is translated at once, by machine and by AI', async ({ page }) => {
  test.setTimeout(90_000);
  await openFigurePaper(page);
  const study = panel(page);
  const box = study.getByRole('region', { name: '即时翻译' });

  // The title is a short phrase: machine translation.
  await translateLine(page, 'Attention Mechanisms in Small');
  await expect(box.getByText('机器翻译')).toBeVisible();
  await expect(box.locator('.tr-snippet-result')).not.toBeEmpty({ timeout: 20_000 });

  // The caption has a sentence break after its label: AI translation through the provider.
  await translateLine(page, figureCaption.slice(0, 20));
  await expect(box.getByText('AI 翻译')).toBeVisible();
  await expect(box.locator('.tr-snippet-result')).toContainText('译', { timeout: 20_000 });

  // Stacked layout and a hidden source are kept as preferences.
  await study.getByRole('button', { name: '上下' }).click();
  await study.getByRole('button', { name: '隐藏原文' }).click();
  await expect(box.getByText('原文', { exact: true })).toHaveCount(0);
  await page.reload();
  await panel(page).getByRole('tab', { name: '翻译', exact: true }).click();
  await expect(panel(page).getByRole('button', { name: '显示原文' })).toBeVisible();
  await expect(panel(page).getByRole('button', { name: '上下' })).toHaveAttribute('aria-pressed', 'true');
});
