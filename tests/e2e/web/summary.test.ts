// AI summaries on the website, against a real service seeded with the demo library and its built-in
// engine: a summary streams into the study panel, is regenerated, appears in the history with its
// filters, previews, is reported once, and downloads as a Word file that python-docx reads with the
// text the panel shows.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, type Page, test } from '@playwright/test';
import { openDemoPaper, useDemoService } from '../support/demo';

const service = useDemoService();
test.describe.configure({ mode: 'serial' });

const panel = (page: Page) => page.getByRole('region', { name: '学习栏' });

test('a summary is generated, regenerated, found in the history, reported once and exported to Word', async ({ page }) => {
  test.setTimeout(90_000);
  await openDemoPaper(page, service);
  const study = panel(page);
  await expect(study.getByRole('tab', { name: '总结', exact: true, selected: true })).toBeVisible();
  await expect(study.getByRole('tab', { name: /学术总结/ })).toBeVisible();

  await study.getByRole('button', { name: '开始总结' }).click();
  const result = study.locator('.ai-result');
  await expect(result.getByText('已完成')).toBeVisible({ timeout: 30_000 });
  const firstText = (await result.locator('.summary-content').innerText()).trim();
  expect(firstText).toContain('第 ');
  // Bold numbered section lines are shown as numbered headings.
  await expect(result.locator('.summary-content h1, .summary-content h2').first()).toBeVisible();

  await study.getByRole('button', { name: '重新生成' }).first().click();
  await expect(result.getByText('已完成')).toBeVisible({ timeout: 30_000 });

  // Keyboard: the tab list moves with the arrow keys and wraps.
  await study.getByRole('tab', { name: '总结', exact: true }).focus();
  await page.keyboard.press('ArrowLeft');
  await expect(study.getByRole('tab', { name: '问答', exact: true, selected: true })).toBeFocused();
  await page.keyboard.press('Home');
  await expect(study.getByRole('tab', { name: '总结', exact: true, selected: true })).toBeVisible();

  // The history lists both runs; the search filters them.
  await page.goto(`${service.origin}/app/history`);
  await expect(page.getByText('2 条总结')).toBeVisible();
  await page.getByPlaceholder('搜索题目、文件名或总结模式').fill('no such paper');
  await expect(page.getByText('没有匹配的总结')).toBeVisible();
  await page.getByRole('button', { name: '清除筛选' }).click();
  await expect(page.getByText('2 条记录')).toBeVisible();
  await page.locator('.ai-history-table tbody tr').first().click();
  const preview = page.getByRole('complementary', { name: '总结预览' });
  await expect(preview.locator('.summary-content')).toContainText('第 ');

  // One report; afterwards the control says so.
  await preview.getByRole('button', { name: '举报' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByLabel('举报原因').selectOption('misinformation');
  await dialog.getByLabel('补充说明（可选）').fill('引用页码不对');
  await dialog.getByRole('button', { name: '提交举报' }).click();
  await expect(dialog.getByText('举报已提交')).toBeVisible();
  await dialog.getByRole('button', { name: '完成' }).click();
  await expect(preview.getByRole('button', { name: '已举报' })).toBeDisabled();

  // The Word file opens in a reader no one here wrote, with the panel's sentences in it.
  const shown = (await preview.locator('.summary-content').innerText()).trim();
  const [download] = await Promise.all([page.waitForEvent('download'), preview.getByRole('button', { name: '下载 Word' }).click()]);
  expect(download.suggestedFilename()).toMatch(/\.docx$/);
  const dir = mkdtempSync(path.join(tmpdir(), 'vmr-summary-'));
  try {
    const file = path.join(dir, 'summary.docx');
    await download.saveAs(file);
    const script = 'import sys, docx\nd = docx.Document(sys.argv[1])\nprint("\\n".join(p.style.name + "|" + p.text for p in d.paragraphs))';
    const text = execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' });
    expect(text).toMatch(/^Heading \d\|/m);
    // Every quoted finding the panel shows is in the document.
    const quotes = shown.split('\n').filter((line) => line.includes('”（第 '));
    expect(quotes.length).toBeGreaterThan(0);
    for (const quote of quotes) expect(text).toContain(quote.replace(/^•\s*/, '').trim());
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
