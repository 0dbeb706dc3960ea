// The library on the website, against a real service seeded with the demo library: groups created,
// renamed, nested and deleted in the tree; a PDF uploaded by dropping it on the sidebar (the workspace's
// quick import; a drop on the list opens the upload workbench instead), favourited,
// renamed, moved and found by the filter; open tabs and pane widths kept across a reload.
import { expect, type Page, test } from '@playwright/test';
import { dropFiles } from '../support/files';
import { makePdf } from '../support/pdf.mjs';
import { signInAsDemo, useDemoService } from '../support/demo';

const service = useDemoService();
test.describe.configure({ mode: 'serial' });

const exactly = (text: string) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
const groupRow = (page: Page, name: string) =>
  page.locator('.gt-row').filter({ has: page.locator('.gt-name', { hasText: exactly(name) }) });
const listTitle = (page: Page) => page.locator('.pl-title');
const paperRow = (page: Page, filename: string) => page.getByRole('row', { name: `打开「${filename}」阅读` });

async function groupMenu(page: Page, name: string, item: string) {
  await groupRow(page, name).getByRole('button', { name: '更多操作' }).click();
  await page.getByRole('menuitem', { name: item }).click();
}

test('groups are created, renamed, nested and deleted in the tree', async ({ page }) => {
  await signInAsDemo(page, service);
  await expect(listTitle(page)).toHaveText('机器学习');

  await page.getByRole('button', { name: '新建分组' }).click();
  await page.getByRole('textbox', { name: '分组名称' }).fill('端到端文件夹');
  await page.getByRole('textbox', { name: '分组名称' }).press('Enter');
  await expect(listTitle(page)).toHaveText('端到端文件夹');
  await expect(page.getByText('这个分组还没有文件。')).toBeVisible();

  await groupMenu(page, '端到端文件夹', '重命名');
  await page.getByRole('textbox', { name: '重命名' }).fill('端到端改名');
  await page.getByRole('textbox', { name: '重命名' }).press('Enter');
  await expect(groupRow(page, '端到端改名')).toBeVisible();
  await expect(groupRow(page, '端到端文件夹')).toHaveCount(0);

  await groupMenu(page, '端到端改名', '新建子分组');
  await page.getByRole('textbox', { name: '子分组名称' }).fill('子文件夹');
  await page.getByRole('textbox', { name: '子分组名称' }).press('Enter');
  await expect(listTitle(page)).toHaveText('子文件夹');
  const childUrl = page.url();
  const parentIndent = await groupRow(page, '端到端改名').evaluate((row) => parseFloat(getComputedStyle(row).paddingLeft));
  const childIndent = await groupRow(page, '子文件夹').evaluate((row) => parseFloat(getComputedStyle(row).paddingLeft));
  expect(childIndent - parentIndent).toBe(14);

  await groupMenu(page, '子文件夹', '删除');
  const dialog = page.getByRole('dialog', { name: '删除这个文件夹？' });
  await expect(dialog).toContainText('「子文件夹」');
  await dialog.getByRole('button', { name: '确认删除' }).click();
  await expect(dialog).toHaveCount(0);
  await expect(groupRow(page, '子文件夹')).toHaveCount(0);
  await expect(page).not.toHaveURL(childUrl);

  // The tree survives a reload as the service has it.
  await page.reload();
  await expect(groupRow(page, '端到端改名')).toBeVisible();
  await expect(groupRow(page, '子文件夹')).toHaveCount(0);
});

test('a dropped PDF is uploaded, favourited, renamed, moved and found by the filter', async ({ page }) => {
  await signInAsDemo(page, service);
  await groupRow(page, '端到端改名').getByRole('button').filter({ hasText: '端到端改名' }).click();
  await expect(listTitle(page)).toHaveText('端到端改名');

  await dropFiles(page.locator('.ws-sidebar'), [{ name: 'dropped-paper.pdf', bytes: makePdf({ title: 'Dropped Paper' }) }]);
  // The import opens the file at once as a reader tab, then swaps in the uploaded paper.
  const tabs = page.getByRole('tablist', { name: '已打开文献' });
  await expect(tabs.getByRole('tab', { name: /Dropped Paper|dropped-paper\.pdf/ })).toBeVisible();
  await expect(page).toHaveURL(/\/app\/paper\/\d+$/);
  await page.getByRole('button', { name: /^关闭「/ }).click();
  await expect(paperRow(page, 'dropped-paper.pdf')).toBeVisible();
  await expect(groupRow(page, '端到端改名').locator('.gt-count')).toHaveText('1');

  await paperRow(page, 'dropped-paper.pdf').getByRole('button', { name: '收藏「dropped-paper.pdf」' }).click();
  await expect(paperRow(page, 'dropped-paper.pdf').getByRole('button', { name: '取消收藏「dropped-paper.pdf」' })).toBeVisible();
  await page.getByRole('button', { name: /我的收藏/ }).click();
  await expect(listTitle(page)).toHaveText('我的收藏');
  await expect(paperRow(page, 'dropped-paper.pdf')).toBeVisible();

  await paperRow(page, 'dropped-paper.pdf').click({ button: 'right' });
  await page.getByRole('menuitem', { name: '重命名' }).click();
  const rename = page.getByRole('dialog', { name: '重命名文献' });
  await expect(rename.getByRole('textbox', { name: '新文件名' })).toHaveValue('dropped-paper');
  await rename.getByRole('textbox', { name: '新文件名' }).fill('a/b');
  await rename.getByRole('button', { name: '保存名称' }).click();
  await expect(rename).toContainText('文件名不能包含 / 或 \\');
  await rename.getByRole('textbox', { name: '新文件名' }).fill('Renamed Paper.PDF');
  await rename.getByRole('button', { name: '保存名称' }).click();
  await expect(rename).toHaveCount(0);
  await expect(paperRow(page, 'Renamed Paper.pdf')).toBeVisible();

  await groupRow(page, '端到端改名').getByRole('button').filter({ hasText: '端到端改名' }).click();
  await paperRow(page, 'Renamed Paper.pdf').getByRole('checkbox', { name: '选择「Renamed Paper.pdf」' }).check();
  await expect(page.getByText('已选择 1 篇')).toBeVisible();
  await page.getByRole('combobox', { name: '移动到…' }).selectOption({ label: '材料科学' });
  await page.getByRole('button', { name: '移动', exact: true }).click();
  await expect(paperRow(page, 'Renamed Paper.pdf')).toHaveCount(0);
  await expect(page.getByText('这个分组还没有文件。')).toBeVisible();

  await groupRow(page, '材料科学').getByRole('button').filter({ hasText: '材料科学' }).click();
  await expect(paperRow(page, 'Renamed Paper.pdf')).toBeVisible();
  await expect(page.getByRole('row', { name: /^打开「/ })).toHaveCount(3);
  const filter = page.getByPlaceholder('搜索文件名、标题、中文标题、作者或 DOI');
  await filter.fill('perovskite');
  await expect(page.getByRole('row', { name: /^打开「/ })).toHaveCount(1);
  await expect(paperRow(page, 'Perovskite_Solar_Cells_Stability.pdf')).toBeVisible();
  await filter.fill('renamed');
  await expect(page.getByRole('row', { name: /^打开「/ })).toHaveCount(1);
  await filter.fill('no such paper anywhere');
  await expect(page.getByText('没有找到相关文献')).toBeVisible();
});

test('a reload brings back the open tabs, the active paper and the pane widths', async ({ page }) => {
  await signInAsDemo(page, service);
  const sidebar = page.getByRole('separator', { name: '调整资料库与内容区的宽度' });
  await sidebar.focus();
  await sidebar.press('Shift+ArrowRight');
  const sidebarWidth = await sidebar.getAttribute('aria-valuetext');
  expect(sidebarWidth).toBe('左栏 24%，右栏 76%');

  await groupRow(page, '材料科学').getByRole('button').filter({ hasText: '材料科学' }).click();
  await paperRow(page, 'High_Entropy_Alloys_Mechanical_Properties.pdf').click();
  await expect(page).toHaveURL(/\/app\/paper\/\d+$/);
  await page.getByRole('button', { name: '显示文件列表', exact: true }).click();
  await paperRow(page, 'Perovskite_Solar_Cells_Stability.pdf').click();
  const tabs = page.getByRole('tablist', { name: '已打开文献' }).getByRole('tab');
  await expect(tabs).toHaveCount(2);
  const activeUrl = page.url();

  await page.getByRole('button', { name: '显示文件列表', exact: true }).click();
  const drawer = page.getByRole('separator', { name: '调整文件列表宽度' });
  await drawer.focus();
  await drawer.press('Shift+ArrowRight');
  await expect(drawer).toHaveAttribute('aria-valuetext', '文件列表宽度 340 像素');
  const labels = await tabs.allInnerTexts();

  await page.reload();
  await expect(page).toHaveURL(activeUrl);
  await expect(tabs).toHaveCount(2);
  // A restored tab reads "正在恢复文献…" until its paper's record has come back.
  await expect.poll(() => tabs.allInnerTexts()).toEqual(labels);
  await expect(page.getByRole('tablist', { name: '已打开文献' }).getByRole('tab', { selected: true })).toContainText('Perovskite');
  await page.getByRole('button', { name: '显示文件列表', exact: true }).click();
  await expect(page.getByRole('separator', { name: '调整文件列表宽度' })).toHaveAttribute('aria-valuetext', '文件列表宽度 340 像素');

  // Back in the library view the sidebar has its stored width too. Escape closes the drawer first.
  await page.keyboard.press('Escape');
  await expect(page.getByRole('separator', { name: '调整文件列表宽度' })).toHaveCount(0);
  const closeButtons = page.getByRole('button', { name: /^关闭「/ });
  while ((await closeButtons.count()) > 0) await closeButtons.first().click();
  await expect(page.getByRole('separator', { name: '调整资料库与内容区的宽度' })).toHaveAttribute('aria-valuetext', sidebarWidth!);
});
