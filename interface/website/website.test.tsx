import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ThemeProvider } from '../foundation/appearance/ThemeProvider';
import { LanguageProvider } from '../foundation/language/LanguageProvider';
import { parseReleaseManifest } from './desktopRelease';
import { shareToResume } from './pages/DownloadsPage';
import { websiteRoutes } from './routes';

function renderSite(path: string) {
  const router = createMemoryRouter(websiteRoutes, { initialEntries: [path] });
  render(
    <ThemeProvider>
      <LanguageProvider>
        <RouterProvider router={router} />
      </LanguageProvider>
    </ThemeProvider>,
  );
  return router;
}

afterEach(() => {
  document.head.innerHTML = '';
  localStorage.clear();
});

describe('public website pages', () => {
  it.each([
    ['/', '让每一篇文献，读得更透、引得更准', 'Vellumora - AI 文献管理与科研阅读平台'],
    ['/features', '读文献、想问题、写论文，都在这里', '功能介绍 - Vellumora'],
    ['/browser-plugin', '看到好论文，顺手存进文献库', '浏览器插件 - Vellumora'],
    ['/word-plugin', '在 Word 里完成引用', 'Word 插件 - Vellumora'],
    ['/help', '有什么可以帮你？', '帮助中心 - Vellumora'],
    ['/contact', '我们会认真读每一条反馈', '联系我们 - Vellumora'],
    ['/terms', '用户协议', '用户协议 - Vellumora'],
    ['/privacy', '隐私政策', '隐私政策 - Vellumora'],
  ])('%s loads on demand with its heading, title, header and footer', async (path, heading, title) => {
    renderSite(path);
    expect((await screen.findByRole('heading', { level: 1 })).textContent).toBe(heading);
    // The page head is written by an effect after the page first paints.
    await waitFor(() => expect(document.title).toBe(title));
    expect(screen.getByRole('link', { name: '登录' }).getAttribute('href')).toBe('/login');
    expect(screen.getByRole('group', { name: '切换网站语言' })).toBeTruthy();
    expect(screen.getByRole('button', { name: '切换到深色模式' })).toBeTruthy();
    expect(screen.getByRole('contentinfo')).toBeTruthy();
  });

  it('has the usage-limits section on the help page', async () => {
    renderSite('/help');
    await screen.findByRole('heading', { level: 1 });
    expect(document.getElementById('usage-limits')?.querySelector('h2')?.textContent).toBe('使用额度说明');
  });

  it('shows the pages in English when English is chosen', async () => {
    localStorage.setItem('vmr.language', 'en');
    renderSite('/features');
    await screen.findByRole('heading', { level: 1, name: 'Read papers, think them through, write yours — all in one place' });
    expect(screen.getByRole('link', { name: 'Sign in' })).toBeTruthy();
  });
});

describe('downloads page', () => {
  const manifest = {
    version: '26.3.0',
    pub_date: '2026-03-01T00:00:00Z',
    platforms: { 'darwin-aarch64-app': { url: 'https://downloads.example.org/Vellumora.app.tar.gz', signature: 'c2ln' } },
  };

  it('offers the published macOS build', async () => {
    const fetch = vi.fn(async () => new Response(JSON.stringify(manifest), { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    renderSite('/downloads');
    const link = await screen.findByRole('link', { name: /下载 macOS 版/ });
    expect(link.getAttribute('href')).toBe('https://downloads.example.org/Vellumora.app.tar.gz');
    expect(screen.getByText('26.3.0')).toBeTruthy();
    expect(fetch).toHaveBeenCalledWith('/releases/macos/latest.json', expect.objectContaining({ cache: 'no-store' }));
  });

  it('says when nothing is published', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 404 })));
    renderSite('/downloads');
    expect(await screen.findByText('安装包即将发布，敬请期待；现在可以先使用网页版。')).toBeTruthy();
  });

  it('reports a failure and tries again on request', async () => {
    const fetch = vi
      .fn<() => Promise<Response>>()
      .mockRejectedValueOnce(new TypeError('Failed to fetch'))
      .mockResolvedValue(new Response(JSON.stringify(manifest), { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    renderSite('/downloads');
    expect((await screen.findByRole('alert')).textContent).toBe('暂时无法获取安装包信息，请稍后重试。');
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    expect(await screen.findByRole('link', { name: /下载 macOS 版/ })).toBeTruthy();
  });

  it('continues an opened share after installation', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 204 })));
    renderSite('/downloads?from=share&share=AbCdEfGhIjKlMnOp_-12');
    const resume = await screen.findByRole('link', { name: '安装完成，继续打开' });
    expect(resume.getAttribute('href')).toBe('/share/AbCdEfGhIjKlMnOp_-12?resume=1');
  });

  it.each([
    ['from=share&share=AbCdEfGhIjKlMnOp', 'AbCdEfGhIjKlMnOp'],
    ['from=share&share=short', null],
    ['from=share&share=AbCdEfGhIjKlMnOp%2F..', null],
    ['share=AbCdEfGhIjKlMnOp', null],
    ['from=share', null],
  ])('takes the share to resume from %j', (query, publicId) => {
    expect(shareToResume(new URLSearchParams(query))).toBe(publicId);
  });

  it.each([
    ['the app build', manifest, { version: '26.3.0', url: 'https://downloads.example.org/Vellumora.app.tar.gz' }],
    [
      'the plain build when the app build is missing',
      { version: '1.2.3', platforms: { 'darwin-aarch64': { url: 'https://x.example/a.tar.gz' } } },
      { version: '1.2.3', url: 'https://x.example/a.tar.gz' },
    ],
    ['a top-level address', { version: 'v2.0.0', url: '/files/a.tar.gz' }, { version: '2.0.0', url: 'https://s.example/files/a.tar.gz' }],
    ['no address', { version: '1.0.0' }, null],
    ['a script address', { version: '1.0.0', url: 'javascript:alert(1)' }, null],
    ['no version', { url: 'https://x.example/a' }, null],
    ['not an object', [], null],
  ])('reads a manifest with %s', (_case, raw, expected) => {
    const release = parseReleaseManifest(raw, 'https://s.example');
    expect(release === null ? null : { version: release.version, url: release.url }).toEqual(expected);
  });
});
