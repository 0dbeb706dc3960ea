// The upload workbench and the literature search tool on the website, against a real service: five
// files queued (one duplicate, one not a PDF), uploaded with progress, renamed by a custom rule, and
// the ZIP and both reference files downloaded and read back; search tiles reordered and hidden across
// a reload, and a platform opened in a new tab with the query.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { expect, type Locator, type Page, test } from '@playwright/test';
import { makePdf } from '../support/pdf.mjs';
import { signInAsDemo, useDemoService } from '../support/demo';

const service = useDemoService();
test.describe.configure({ mode: 'serial' });

interface DroppedFile {
  name: string;
  bytes: Buffer;
  type: string;
  lastModified: number;
}

/** Drops `files` on `target` as a file manager does, with their modification times. */
async function dropFiles(target: Locator, files: DroppedFile[]) {
  const dataTransfer = await target.page().evaluateHandle((list) => {
    const transfer = new DataTransfer();
    for (const file of list) {
      transfer.items.add(new File([new Uint8Array(file.bytes)], file.name, { type: file.type, lastModified: file.lastModified }));
    }
    return transfer;
  }, files.map((file) => ({ ...file, bytes: [...file.bytes] })));
  for (const type of ['dragenter', 'dragover', 'drop']) await target.dispatchEvent(type, { dataTransfer });
}

async function download(page: Page, button: Locator): Promise<{ name: string; path: string }> {
  const [file] = await Promise.all([page.waitForEvent('download'), button.click()]);
  const path = await file.path();
  return { name: file.suggestedFilename(), path };
}

test('five files are queued, uploaded with progress, renamed by a custom rule and exported', async ({ page }) => {
  // Five uploads, a rename job and three downloads on a shared, busy machine.
  test.setTimeout(120_000);
  await signInAsDemo(page, service);
  await page.getByRole('button', { name: '新建分组' }).click();
  await page.getByRole('textbox', { name: '分组名称' }).fill('工作台');
  await page.getByRole('textbox', { name: '分组名称' }).press('Enter');
  await expect(page.locator('.pl-title')).toHaveText('工作台');

  await page.getByRole('button', { name: '上传并整理 PDF' }).click();
  const workbench = page.getByRole('dialog', { name: '批量上传并改名' });
  const pdf = (name: string, title: string) => ({
    name,
    bytes: makePdf({ title }),
    type: 'application/pdf',
    lastModified: 1_700_000_000_000,
  });
  const alpha = pdf('alpha.pdf', 'Alpha Study');
  await dropFiles(workbench.locator('.uw-drop'), [
    alpha,
    pdf('beta.pdf', 'Beta Study'),
    pdf('gamma.pdf', 'Gamma Study'),
    alpha,
    { name: 'notes.txt', bytes: Buffer.from('not a pdf'), type: 'text/plain', lastModified: 1 },
  ]);
  await expect(workbench.getByText('1 个重复文件已跳过')).toBeVisible();
  const items = workbench.locator('.uw-item');
  await expect(items).toHaveCount(4);
  await expect(items.filter({ hasText: 'notes.txt' })).toContainText('仅支持 PDF 文件');

  // Rule: the "标题_作者_年" preset without the year.
  await workbench.getByRole('button', { name: '标题_作者_年' }).click();
  await workbench.locator('.uw-token[data-token="year"]').getByRole('button', { name: '删除字段' }).click();
  await expect(workbench.locator('.uw-preview-name')).toHaveText('可解释人工智能_Wang.pdf');
  await expect(workbench.getByText('规则：{title}_{author}')).toBeVisible();

  await workbench.getByRole('button', { name: '上传并改名' }).click();
  await expect(workbench.getByText('已完成 3 个文件')).toBeVisible({ timeout: 20_000 });
  for (const name of ['alpha.pdf', 'beta.pdf', 'gamma.pdf']) {
    const item = items.filter({ hasText: name });
    await expect(item.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '100');
    await expect(item).toContainText('成功');
  }
  const table = workbench.locator('.uw-table');
  await expect(table).toContainText('Alpha Study_Author.pdf');
  await expect(table).toContainText('Beta Study_Author.pdf');
  await expect(table).toContainText('Gamma Study_Author.pdf');

  const zip = await download(page, workbench.getByRole('button', { name: '重命名 PDF' }));
  expect(zip.name).toBe('renamed_papers.zip');
  execFileSync('unzip', ['-tq', zip.path]);
  expect(execFileSync('unzip', ['-Z1', zip.path]).toString().trim().split('\n').sort()).toEqual([
    'Alpha Study_Author.pdf',
    'Beta Study_Author.pdf',
    'Gamma Study_Author.pdf',
  ]);
  const bib = await download(page, workbench.getByRole('button', { name: 'BibTeX' }));
  expect(bib.name).toBe('references.bib');
  expect(readFileSync(bib.path, 'utf8')).toContain('title = {Beta Study}');
  const ris = await download(page, workbench.getByRole('button', { name: 'RIS' }));
  expect(ris.name).toBe('references.ris');
  expect(readFileSync(ris.path, 'utf8')).toContain('TI  - Gamma Study');

  await workbench.getByRole('button', { name: '查看文献列表' }).click();
  await expect(workbench).toHaveCount(0);
  await expect(page.getByRole('row', { name: '打开「Alpha Study_Author.pdf」阅读' })).toBeVisible();
});

test('search tiles are reordered and hidden across a reload, and open the platform with the query', async ({ page, context }) => {
  await signInAsDemo(page, service);
  await page.getByRole('button', { name: '文献搜索' }).click();
  await expect(page).toHaveURL(/\/app\/search$/);
  const query = page.getByRole('searchbox', { name: '搜索关键词' });
  await expect(query).toBeFocused();

  await page.getByRole('button', { name: '自定义' }).click();
  await page.locator('[data-platform="wanfang"]').getByRole('button', { name: '前移' }).click();
  await expect(page.locator('[data-platform="cnki"]').getByRole('button', { name: '前移' })).toBeEnabled();
  await page.locator('[data-platform="pubmed"]').getByRole('button', { name: '隐藏' }).click();
  await page.getByRole('button', { name: '完成' }).click();

  await page.reload();
  const zh = page.getByRole('region', { name: '中文文献平台' }).locator('[data-platform]');
  await expect(zh).toHaveCount(3);
  expect(await zh.evaluateAll((tiles) => tiles.map((tile) => tile.getAttribute('data-platform')))).toEqual([
    'wanfang',
    'cnki',
    'cqvip',
  ]);
  await expect(page.locator('[data-platform="pubmed"]')).toHaveCount(0);

  await context.route('https://arxiv.org/**', (route) => route.fulfill({ status: 200, body: 'arXiv stand-in' }));
  await page.getByRole('searchbox', { name: '搜索关键词' }).fill('  A&B #1 可解释 ');
  const arxiv = page.locator('[data-platform="arxiv"] .ls-tile-main');
  await expect(arxiv).toHaveAttribute('title', '在 arXiv 中搜索');
  const [opened] = await Promise.all([context.waitForEvent('page'), arxiv.click()]);
  await opened.waitForLoadState();
  expect(opened.url()).toBe(
    'https://arxiv.org/search/?query=A%26B%20%231%20%E5%8F%AF%E8%A7%A3%E9%87%8A&searchtype=all',
  );
});
