// Reading on the website, against a real service seeded with the demo library: a paper's pages and
// text render, zoom and the reading position survive a reload, a text selection becomes a highlight and
// a mark is deleted, the annotated export is a PDF that qpdf and poppler accept with the marks as PDF
// annotations, and with the file service unreachable the cached copy still opens.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, type Page, test } from '@playwright/test';
import { openDemoPaper as signInAndOpenDemoPaper, useDemoService } from '../support/demo';

const service = useDemoService();
test.describe.configure({ mode: 'serial' });

const reader = (page: Page) => page.getByRole('region', { name: 'PDF 阅读器' });
const renderedPages = (page: Page) => page.locator('.rd-page canvas');

async function openDemoPaper(page: Page): Promise<number> {
  const paperId = await signInAndOpenDemoPaper(page, service);
  await expect(renderedPages(page).first()).toBeVisible();
  return paperId;
}

async function bearer(page: Page): Promise<Record<string, string>> {
  const token = await page.evaluate(() => sessionStorage.getItem('vmr.accessToken'));
  return { Authorization: `Bearer ${token}` };
}

test('pages and text render; zoom and the reading position survive a reload', async ({ page }) => {
  const paperId = await openDemoPaper(page);
  await expect(reader(page).locator('.textLayer').first()).toContainText('Attention');

  await reader(page).getByRole('button', { name: '放大' }).click();
  await expect(reader(page).locator('.rd-zoom-value')).toHaveText('110%');

  // Scroll to the last page; leaving the page (a reload) keeps the position for the tab's life.
  await reader(page).locator('.rd-page').last().scrollIntoViewIfNeeded();
  const scrolled = await reader(page).locator('.rd-page').last().evaluate((element) => {
    let node: HTMLElement | null = element.parentElement;
    while (node !== null && node.scrollTop === 0) node = node.parentElement;
    return node?.scrollTop ?? 0;
  });
  expect(scrolled).toBeGreaterThan(0);
  await page.reload();
  await expect(renderedPages(page).first()).toBeVisible();
  await expect(reader(page).locator('.rd-zoom-value')).toHaveText('110%');
  const saved = await page.evaluate((id) => JSON.parse(sessionStorage.getItem(`reader.paper.${id}.position`) ?? '{}'), paperId);
  expect(saved.page).toBeGreaterThan(1);
  expect(saved.scale).toBeCloseTo(1.1);
  // Back at the remembered place: the last page is in view again.
  await expect(reader(page).locator('.rd-page').last()).toBeInViewport();
});

test('a selection becomes a highlight and a note, a mark is deleted, and the annotated export carries the marks', async ({ page, request }) => {
  const paperId = await openDemoPaper(page);
  const annotationsUrl = `${service.origin}/api/papers/${paperId}/annotations`;
  const before = (await (await request.get(annotationsUrl, { headers: await bearer(page) })).json()) as unknown[];

  const marks = async () =>
    (await (await request.get(annotationsUrl, { headers: await bearer(page) })).json()) as { kind: string; comment?: string }[];
  // Drags across the first line of text on page 1 and gives the selection toolbar.
  const selectFirstLine = async () => {
    const line = reader(page).locator('.rd-page').first().locator('.textLayer span').filter({ hasText: /\w{4,}/ }).first();
    const box = (await line.boundingBox())!;
    await page.mouse.move(box.x + 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 2, box.y + box.height / 2, { steps: 8 });
    await page.mouse.up();
    const toolbar = page.getByRole('toolbar', { name: '文本选区工具栏' }).or(page.locator('[aria-label="文本选区工具栏"]'));
    await expect(toolbar).toBeVisible();
    return toolbar;
  };

  await (await selectFirstLine()).getByRole('button', { name: /高亮$/ }).first().click();
  await expect.poll(async () => (await marks()).length).toBe(before.length + 1);

  // Clicking a drawn mark offers its deletion.
  const mark = (await reader(page).locator('.rd-page').first().locator('.rd-mark-highlight').last().boundingBox())!;
  await page.mouse.click(mark.x + mark.width / 2, mark.y + mark.height / 2);
  await page.getByRole('button', { name: '删除标注' }).click();
  await expect.poll(async () => (await marks()).length).toBe(before.length);

  // A note on the same line, with its comment.
  const comment = '端到端的注释 e2e';
  await (await selectFirstLine()).getByRole('button', { name: '添加注释' }).click();
  await page.getByRole('textbox', { name: '输入注释内容…' }).fill(comment);
  await page.getByRole('button', { name: '保存注释' }).click();
  await expect.poll(async () => (await marks()).some((mark) => mark.kind === 'note' && mark.comment === comment)).toBe(true);

  // The annotated export: a valid PDF whose marks are PDF annotations, the note titled "Vellumora".
  const exported = await request.get(`${service.origin}/api/papers/${paperId}/export.pdf?variant=annotated`, { headers: await bearer(page) });
  expect(exported.ok()).toBe(true);
  const dir = mkdtempSync(path.join(tmpdir(), 'vmr-export-'));
  try {
    const file = path.join(dir, 'notes.pdf');
    writeFileSync(file, await exported.body());
    execFileSync('qpdf', ['--check', file]);
    expect(execFileSync('pdfinfo', [file], { encoding: 'utf8' })).toMatch(/Pages:\s+\d+/);
    const json = JSON.parse(execFileSync('qpdf', ['--json=2', file], { encoding: 'utf8', maxBuffer: 64 << 20 })) as {
      qpdf: [unknown, Record<string, { value?: Record<string, unknown> }>];
    };
    const objects = Object.values(json.qpdf[1]).map((entry) => entry.value ?? {});
    const subtypes = objects.map((value) => value['/Subtype']).filter((subtype) => subtype !== undefined);
    expect(subtypes).toEqual(expect.arrayContaining(['/Highlight', '/Underline', '/Text']));
    const note = objects.find((value) => value['/Subtype'] === '/Text' && value['/Contents'] === `u:${comment}`);
    expect(note?.['/T']).toBe('u:Vellumora');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('with the file service unreachable, a paper opened before shows its cached copy', async ({ page }) => {
  await openDemoPaper(page); // fills the cache
  await page.route('**/api/papers/*/file-ticket', (route) => route.abort('connectionrefused'));
  await page.reload();
  await expect(renderedPages(page).first()).toBeVisible();
  await expect(reader(page).locator('.textLayer').first()).toContainText('Attention');
});

test('switching reader tabs keeps each paper at the page it was left on', async ({ page }) => {
  await openDemoPaper(page);
  const pageOf = (number: number) => reader(page).locator(`.rd-page[data-page="${number}"]`);
  await pageOf(5).evaluate((element) => element.scrollIntoView({ block: 'start' }));
  await expect(pageOf(5)).toBeInViewport();
  await expect(pageOf(1)).not.toBeInViewport();

  // Another paper from the file list, then back to the first through its tab.
  await reader(page).getByRole('button', { name: '显示文件列表' }).click();
  await page.getByRole('row', { name: '打开「High_Entropy_Alloys_Mechanical_Properties.pdf」阅读' }).click();
  await expect(reader(page).getByRole('heading', { name: /High Entropy Alloys/ })).toBeVisible();
  await expect(renderedPages(page).first()).toBeVisible();
  await page.getByRole('tab', { name: /Attention Mechanisms/ }).click();

  await expect(reader(page).getByRole('heading', { name: /Attention Mechanisms/ })).toBeVisible();
  await expect(pageOf(5)).toBeInViewport();
  await expect(pageOf(1)).not.toBeInViewport();
});
