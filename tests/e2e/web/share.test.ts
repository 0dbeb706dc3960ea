// Sharing on the website, against the real service: the owner makes a link in the reader's share
// dialog; a second browser opens it, the secret leaves the address bar, the page hands over to the
// share deep link and, with nothing to take it, moves on to the downloads page. The launch code in
// the deep link opens the annotated file exactly once.
import { expect, test } from '@playwright/test';
import { openDemoPaper, useDemoService } from '../support/demo';

const service = useDemoService();

test('a share link opened in another browser hands over to the desktop client', async ({ page, browser }) => {
  test.setTimeout(90_000); // two browser contexts and the hand-over's own wait
  await openDemoPaper(page, service);
  await page.getByRole('button', { name: '分享' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('radio', { name: /带笔记 PDF/ }).check();
  await dialog.getByRole('button', { name: '生成微信分享链接' }).click();
  const link = await dialog.getByLabel('分享链接').inputValue();
  expect(link).toMatch(new RegExp(`^${service.origin}/share/[A-Za-z0-9_-]{16,64}#k=[A-Za-z0-9_-]{20,256}$`));
  await dialog.getByRole('button', { name: '显示二维码' }).click();
  await expect(dialog.getByRole('img', { name: '分享链接二维码' })).toBeVisible();
  await expect(dialog.getByText('1 个')).toBeVisible();

  const recipient = await browser.newContext();
  try {
    const other = await recipient.newPage();
    await other.goto(link);
    const landing = other.getByTestId('share-landing');
    await expect(landing).toHaveAttribute('data-handover', /^vellumora:\/\/share\//);
    const publicId = /\/share\/([^#]+)#/.exec(link)![1]!;
    expect(other.url()).toBe(`${service.origin}/share/${publicId}`);
    const deepLink = (await landing.getAttribute('data-handover'))!;
    expect(deepLink).toMatch(new RegExp(`^vellumora://share/${publicId}\\?code=[A-Za-z0-9_-]{24,128}$`));

    // Nothing takes the deep link here, so the page moves on to the downloads page after its wait.
    await expect(other).toHaveURL(`${service.origin}/downloads?from=share&share=${publicId}`, { timeout: 10_000 });
    await expect(other.getByText('安装后继续打开分享文献')).toBeVisible();

    // What the desktop client does with the deep link: redeem once, then read the file.
    const code = new URL(deepLink).searchParams.get('code')!;
    const redeem = () => other.request.post(`${service.origin}/api/public/shares/${publicId}/redeem`, { data: { code } });
    const redeemed = await redeem();
    expect(redeemed.status()).toBe(200);
    const { session_token: token, variant } = await redeemed.json();
    expect(variant).toBe('annotated');
    expect((await redeem()).status()).toBe(404);
    const file = await other.request.get(`${service.origin}/api/public/shares/${publicId}/file`, {
      headers: { Authorization: `Bearer ${token}` },
    });
    expect(file.status()).toBe(200);
    expect((await file.body()).subarray(0, 5).toString()).toBe('%PDF-');
  } finally {
    await recipient.close();
  }
});
