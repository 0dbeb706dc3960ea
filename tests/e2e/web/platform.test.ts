// The website build against the real local service: routing, the platform bridge seen from a browser,
// and a streamed service response read through serviceFetch.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { expect, test } from '@playwright/test';

type PlatformModule = typeof import('../../../interface/foundation/platform');

/** Address of the shipped platform chunk, from the build manifest (its file name carries a hash). */
function platformModuleUrl(): string {
  const manifestFile = path.resolve(import.meta.dirname, '../../../build/interface/.vite/manifest.json');
  const manifest = JSON.parse(readFileSync(manifestFile, 'utf8')) as Record<string, { file: string }>;
  const entry = manifest['foundation/platform/index.ts'];
  if (!entry) throw new Error('the build manifest has no entry for the platform module');
  return `/${entry.file}`;
}

test('the website opens on its landing page, with history routing and the frame', async ({ page }) => {
  await page.goto('/');
  await expect(page.getByRole('heading', { level: 1 })).toHaveText('让每一篇文献，读得更透、引得更准');
  await expect(page.getByTestId('app-frame')).toBeVisible();
  await expect(page.locator('html')).not.toHaveClass(/\bdesktop\b/);
  await expect(page.locator('html')).toHaveAttribute('data-ui-theme', 'academic');
  await page.getByRole('navigation', { name: '网站导航' }).getByRole('link', { name: '功能' }).click();
  await expect(page.getByRole('heading', { level: 1 })).toHaveText('读文献、想问题、写论文，都在这里');
  expect(new URL(page.url()).pathname).toBe('/features');
});

test('old addresses redirect, and unknown ones show the not-found page', async ({ page }) => {
  await page.goto('/pricing');
  await expect(page.getByTestId('membership')).toBeVisible();
  expect(new URL(page.url()).pathname).toBe('/membership');

  await page.goto('/no/such/page');
  await expect(page.getByRole('heading', { level: 1 })).toHaveText('没有找到这个页面');
  await expect(page).toHaveTitle('页面未找到 - Vellumora');
});

test('a navigation scrolls to the top, or to the section its fragment names', async ({ page }) => {
  await page.goto('/features');
  await expect(page.getByRole('heading', { level: 1 })).toBeVisible();
  await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
  await page.getByRole('contentinfo').getByRole('link', { name: '使用额度说明' }).click();
  await expect(page.locator('#usage-limits')).toBeInViewport();
  expect(new URL(page.url()).hash).toBe('#usage-limits');

  await page.getByRole('contentinfo').getByRole('link', { name: '联系我们' }).click();
  await expect(page.getByRole('heading', { level: 1 })).toBeInViewport();
  await expect.poll(() => page.evaluate(() => window.scrollY)).toBe(0);
});

test('a deep workspace address loads the app with history routing', async ({ page }) => {
  const response = await page.goto('/app/paper/12');
  expect(response?.status()).toBe(200);
  // Signed out, the workspace's guard hands over to sign-in, still with ordinary paths.
  await expect(page.getByRole('button', { name: '登录' })).toBeVisible();
  expect(new URL(page.url()).pathname).toBe('/login');
  expect(new URL(page.url()).hash).toBe('');
});

test('the page is not the desktop, and host calls say the desktop is unavailable', async ({ page }) => {
  await page.goto('/');
  const result = await page.evaluate(async (moduleUrl) => {
    const platform = (await import(moduleUrl)) as PlatformModule;
    const failure = await platform.invokeHost('get_pdf_folder', {}).then(
      () => 'resolved',
      (error: Error) => error.message,
    );
    return { desktop: platform.isDesktop(), failure };
  }, platformModuleUrl());
  expect(result).toEqual({ desktop: false, failure: '桌面能力不可用' });
});

test('serviceFetch receives a streamed response chunk by chunk, in order', async ({ page }) => {
  await page.goto('/');
  const result = await page.evaluate(async (moduleUrl) => {
    const platform = (await import(moduleUrl)) as PlatformModule;
    const response = await platform.serviceFetch('/api/_test/stream?chunks=3&interval_ms=200');
    const reader = response.body!.getReader();
    const decoder = new TextDecoder();
    const reads: string[] = [];
    for (let next = await reader.read(); !next.done; next = await reader.read()) {
      reads.push(decoder.decode(next.value, { stream: true }));
    }
    return { status: response.status, type: response.headers.get('content-type'), reads };
  }, platformModuleUrl());

  expect(result.status).toBe(200);
  expect(result.type).toMatch(/^text\/event-stream/);
  const events = result.reads.join('').match(/data: chunk \d+/g) ?? [];
  const numbers = events.map((event) => Number(event.slice('data: chunk '.length)));
  expect(numbers).toHaveLength(3);
  expect(numbers).toEqual([...numbers].sort((a, b) => a - b));
  expect(new Set(numbers).size).toBe(3);
  // Delivered as they were produced, not buffered until the end.
  expect(result.reads[0]).not.toContain(events[2]);
});
