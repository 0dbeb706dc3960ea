// The Word task pane in Chromium against the real local service, with the in-memory Word of the pane's
// tests standing in for Word: it is served where the pane loads the Office runtime from, and keeps the
// document in the tab's session storage so that a reload finds it as Word would.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { expect, type Page, test } from '@playwright/test';
import ts from 'typescript';
import { demoEmail, useDemoService } from '../support/demo';

const service = useDemoService();
test.describe.configure({ mode: 'serial' });

const runtimeSource = readFileSync(path.resolve(import.meta.dirname, '../../../word-addin/tests/wordRuntime.ts'), 'utf8');
const runtime = ts.transpileModule(runtimeSource, { compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2022 } }).outputText;
// Restores the document of an earlier load of the tab, or starts one; saves it when the page goes.
const officeScript = `(function () {
  var exports = {};
  ${runtime}
  var key = 'test.wordDocument';
  var doc = new exports.WordDocument('First claim. Second claim. Third claim.');
  var kept = sessionStorage.getItem(key);
  if (kept) Object.assign(doc, JSON.parse(kept), { cursor: null });
  else doc.placeCursorAfter('Second claim.');
  exports.installWord(doc);
  window.__doc = doc;
  window.addEventListener('pagehide', function () {
    var cursor = doc.cursor; doc.cursor = null;
    sessionStorage.setItem(key, JSON.stringify(doc));
    doc.cursor = cursor;
  });
})();`;

async function openPane(page: Page) {
  await page.route('https://appsforoffice.microsoft.com/**', (route) =>
    route.fulfill({ contentType: 'text/javascript', body: officeScript }),
  );
  await page.goto(`${service.origin}/word-addin/taskpane.html?mv=1.1.2`);
}
const markers = (page: Page) =>
  page.evaluate(() => {
    const doc = (window as unknown as { __doc: { controls(): { tag: string; text: string }[] } }).__doc;
    return doc.controls().filter((c) => c.tag.startsWith('VMR-CITE')).map((c) => c.text);
  });
const bibliography = (page: Page) =>
  page.evaluate(() => {
    const doc = (window as unknown as { __doc: { text(): string } }).__doc;
    return doc.text().split('\n').slice(-4);
  });
const cursorAfter = (page: Page, text: string) =>
  page.evaluate((t) => (window as unknown as { __doc: { placeCursorAfter(t: string): void } }).__doc.placeCursorAfter(t), text);
const toast = (page: Page) => page.locator('.toast');
const card = (page: Page, title: string) => page.locator('.card').filter({ hasText: title });

test('citations are inserted, renumbered, deleted, repaired, restyled and restored after a reload', async ({ page }) => {
  test.setTimeout(120_000); // one long road through the pane, with many renders of the bibliography
  await openPane(page);
  await page.getByLabel('邮箱', { exact: true }).fill(demoEmail);
  await page.getByLabel('密码', { exact: true }).fill(service.demoPassword!);
  await page.getByRole('button', { name: '登录' }).click();
  await expect(page.getByRole('tab', { name: '文献' })).toBeVisible();
  await page.getByRole('button', { name: '不再显示' }).click();

  await page.getByRole('searchbox', { name: '搜索文献…' }).fill('machine translation');
  await expect(page.getByText('共 1 篇')).toBeVisible();
  await card(page, 'Attention Mechanisms').getByRole('button', { name: '插入引用' }).click();
  await expect(toast(page)).toContainText('已插入引用');
  expect(await markers(page)).toEqual(['[1]']);

  await page.getByRole('searchbox', { name: '搜索文献…' }).fill('survey');
  await expect(page.getByText('共 2 篇')).toBeVisible();
  await cursorAfter(page, 'Third claim.');
  for (const title of ['Efficient Transformers', 'Self-Supervised']) await card(page, title).getByRole('checkbox').check();
  await page.getByRole('button', { name: '插入合并引用' }).click();
  await expect(toast(page)).toContainText('2 篇文献合并为一处引用');
  expect(await markers(page)).toEqual(['[1]', '[2,3]']);

  await cursorAfter(page, 'First claim.');
  await card(page, 'Efficient Transformers').getByRole('button', { name: '插入引用' }).click();
  await expect(toast(page)).toContainText('已插入引用');
  expect(await markers(page)).toEqual(['[1]', '[2]', '[1,3]']);
  expect((await bibliography(page))[1]).toMatch(/^\[1\] .*Efficient/);

  await page.evaluate(() => {
    const doc = (window as unknown as { __doc: { controls(): { tag: string }[]; placeCursorInside(c: unknown): void } }).__doc;
    doc.placeCursorInside(doc.controls()[0]);
  });
  await card(page, 'Efficient Transformers').getByRole('button', { name: '插入引用' }).click();
  await expect(toast(page)).toContainText('光标在已有引用内，请把光标移到引用标记之后再插入');
  await page.evaluate(() => {
    const doc = (window as unknown as { __doc: { controls(): { tag: string }[]; placeCursorInside(c: unknown): void } }).__doc;
    doc.placeCursorInside(doc.controls().find((c) => c.tag === 'VMR-BIBLIOGRAPHY'));
  });
  await card(page, 'Efficient Transformers').getByRole('button', { name: '插入引用' }).click();
  await expect(toast(page)).toContainText('光标在参考文献列表内，请把光标移到正文后再插入');
  expect(await markers(page)).toEqual(['[1]', '[2]', '[1,3]']);

  await page.getByRole('tab', { name: '引用' }).click();
  await expect(page.getByText('共 3 处')).toBeVisible();
  await page.getByRole('button', { name: '删除该引用' }).last().click();
  await expect(toast(page)).toContainText('已删除引用');
  expect(await markers(page)).toEqual(['[1]', '[2]']);

  const paperId = await page.evaluate(() => {
    const doc = (window as unknown as { __doc: { controls(): { tag: string }[]; pasteControl(a: string, b: string, c: string): void } }).__doc;
    const id = doc.controls()[1]!.tag.split(':')[1]!;
    doc.pasteControl(`VMR-CITE:${id}`, 'pasted-elsewhere', '[5]');
    return id;
  });
  expect(paperId).toMatch(/^\d+$/);
  await page.getByRole('button', { name: '定位到正文' }).first().click();
  await page.getByRole('tab', { name: '文献' }).click();
  await page.getByRole('tab', { name: '引用' }).click();
  await expect(page.getByText('1 处引用缺少文献数据', { exact: false })).toBeVisible();
  await page.getByRole('button', { name: '修复' }).click();
  await expect(toast(page)).toContainText('已修复 1 处引用');
  expect(await markers(page)).toEqual(['[1]', '[2]', '[2]']);

  await page.getByRole('button', { name: /^引用样式/ }).click();
  await page.getByLabel('引用样式').selectOption({ label: 'APA 7th' });
  await page.getByRole('button', { name: '应用引用样式' }).click();
  await expect(toast(page)).toContainText('引用样式已应用');
  expect((await markers(page))[2]).toMatch(/^\(Wang et al\., (\d{4}|n\.d\.)\)$/);

  await page.getByRole('button', { name: /^角标格式/ }).click();
  await page.getByLabel('上标').check();
  await page.getByRole('button', { name: '保存角标格式' }).click();
  await expect(toast(page)).toContainText('角标格式已保存');

  await page.reload();
  await page.getByRole('tab', { name: '引用' }).click();
  await expect(page.getByText('共 3 处')).toBeVisible();
  await expect(page.getByRole('button', { name: /^引用样式 APA 7th/ })).toBeVisible();
  await expect(page.getByRole('button', { name: /上标$/ })).toBeVisible();
  const superscripts = await page.evaluate(() => {
    const doc = (window as unknown as { __doc: { controls(): { tag: string; font: { superscript?: boolean } }[] } }).__doc;
    return doc.controls().filter((c) => c.tag.startsWith('VMR-CITE')).map((c) => c.font.superscript);
  });
  expect(superscripts).toEqual([true, true, true]);
});
