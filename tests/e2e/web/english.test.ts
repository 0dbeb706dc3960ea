// The website in English, in a real browser against the real service: every public page and the three
// account screens show no Chinese outside the user-content areas once English is chosen, and switching
// back to Chinese restores every text and attribute exactly. A message the service sends (its `detail`)
// shows in English too.
import { expect, type Page, test } from '@playwright/test';

const publicPages = [
  '/',
  '/features',
  '/downloads',
  '/browser-plugin',
  '/word-plugin',
  '/help',
  '/contact',
  '/terms',
  '/privacy',
];
const accountPages = ['/login', '/register', '/reset-password'];

// The areas that hold user content or code and are never translated (the live translation skips them).
const excluded = [
  '[data-no-localize]',
  'script',
  'style',
  'noscript',
  'code',
  'pre',
  '.pdf-text-layer',
  '.textLayer',
  '.pdf-canvas-wrap',
  '.summary-text',
  '.translation-content',
  '.paper-name',
  '.cell-ellipsis',
  '.sidebar-account-copy small',
  '.pdf-annotation-text',
  '.pdf-annotation-comment',
].join(',');

/** Visible text nodes and translated attributes (anywhere in the body) that still hold Chinese. */
function chineseLeft(page: Page): Promise<string[]> {
  return page.evaluate((excludedSelector) => {
    const han = /[\u3400-\u9fff]/;
    const left: string[] = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const parent = node.parentElement;
      if (parent === null || parent.closest(excludedSelector) !== null || !han.test(node.textContent ?? '')) continue;
      if (parent.checkVisibility({ visibilityProperty: true, opacityProperty: false })) {
        left.push(`text: ${(node.textContent ?? '').trim()}`);
      }
    }
    for (const element of document.body.querySelectorAll('*')) {
      if (element.closest(excludedSelector) !== null) continue;
      for (const name of ['aria-label', 'title', 'placeholder', 'alt']) {
        const value = element.getAttribute(name);
        if (value !== null && han.test(value)) left.push(`${name}: ${value}`);
      }
    }
    return left;
  }, excluded);
}

/** Every text node and translated attribute of the body, in document order. */
function pageTexts(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const texts: string[] = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      if (node.nodeType === Node.TEXT_NODE) {
        texts.push(node.textContent ?? '');
        continue;
      }
      for (const name of ['aria-label', 'title', 'placeholder', 'alt']) {
        const value = (node as Element).getAttribute(name);
        if (value !== null) texts.push(`${name}=${value}`);
      }
    }
    return texts;
  });
}

/** Opens `path` and waits until its own page (not the loading line) is shown. */
async function open(page: Page, path: string) {
  await page.goto(path);
  await expect(page.getByRole('heading', { level: 1 }).first()).toBeVisible();
  await expect(page.locator('.page-loading')).toHaveCount(0);
}

const languageButton = (page: Page, name: '中文' | 'English') =>
  page.getByRole('group', { name: /切换网站语言|Switch website language/ }).getByRole('button', { name });

test('every public page and account screen shows no Chinese in English', async ({ page }) => {
  await open(page, '/');
  await languageButton(page, 'English').click();
  await expect(page.locator('html')).toHaveAttribute('lang', 'en');

  for (const path of [...publicPages, ...accountPages]) {
    await open(page, path);
    // Pages fill in parts after loading (release information, the service's options): wait for them.
    await expect.poll(() => chineseLeft(page), { message: `Chinese left on ${path}` }).toEqual([]);
  }

  // The choice is remembered: the account screens link to each other in English as well.
  await page.getByRole('link', { name: 'Sign in' }).click();
  await expect(page.getByRole('button', { name: 'Sign in' })).toBeVisible();
  expect(await chineseLeft(page)).toEqual([]);
});

test('switching to English and back restores every Chinese text exactly', async ({ page }) => {
  for (const path of ['/', '/help', '/register']) {
    await open(page, path);
    // Let late parts (the service's options) arrive before taking the Chinese snapshot.
    await page.waitForLoadState('networkidle');
    const chinese = await pageTexts(page);
    expect(chinese.join('')).toMatch(/[\u3400-\u9fff]/);

    await languageButton(page, 'English').click();
    await expect.poll(() => chineseLeft(page)).toEqual([]);
    await languageButton(page, '中文').click();
    await expect(page.locator('html')).toHaveAttribute('lang', 'zh-CN');
    expect(await pageTexts(page)).toEqual(chinese);
  }
});

test("the service's refusal of a sign-in reaches the English screen in English", async ({ page }) => {
  await open(page, '/login');
  await languageButton(page, 'English').click();
  await page.getByLabel('Email', { exact: true }).fill('nobody@example.com');
  await page.getByLabel('Password', { exact: true }).fill('not-the-password');
  await page.getByRole('button', { name: 'Sign in' }).click();
  await expect(page.getByText('Incorrect email or password')).toBeVisible();
  expect(await chineseLeft(page)).toEqual([]);
});
