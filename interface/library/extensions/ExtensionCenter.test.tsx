import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { buildSettings } from '../../foundation/generated/buildSettings';
import { deferred, type FakeHost, type HostHandler, installFakeHost } from '../../foundation/platform/testing/fakeHost';
import { ExtensionCenter } from './ExtensionCenter';

let host: FakeHost | null = null;

function renderCenter(handler: HostHandler) {
  host = installFakeHost(handler);
  render(<ExtensionCenter />);
  return host;
}

const notice = () => document.querySelector('.ext-notice');

afterEach(() => {
  host?.uninstall();
  host = null;
});

describe('ExtensionCenter', () => {
  it('shows the three cards with their actions', () => {
    renderCenter(() => null);
    expect(screen.getByRole('heading', { name: '扩展中心' })).toBeTruthy();
    expect(screen.getAllByRole('heading', { level: 2 }).map((heading) => heading.textContent)).toEqual([
      'Vellumora for Word',
      'Vellumora for Chrome',
      'Vellumora for Edge',
    ]);
    for (const name of ['安装 Word 插件', '查看使用引导', '安装 Chrome 插件', '安装 Edge 插件']) {
      expect(screen.getByRole('button', { name })).toBeTruthy();
    }
  });

  it.each<[string, () => unknown, string, 'success' | 'error']>([
    ['already current', () => 'current', 'Word 插件已是最新版本。', 'success'],
    ['installed', () => 'installed', '安装完成。重新打开 Word 后，选择“Vellumora”标签并点击“引用助手”。', 'success'],
    [
      'a host failure with its text',
      () => {
        throw new Error('未检测到 Microsoft Word，请先安装并打开一次 Word。');
      },
      '未检测到 Microsoft Word，请先安装并打开一次 Word。',
      'error',
    ],
    [
      'a failure without text',
      () => {
        throw new Error('');
      },
      'Word 插件安装失败，请稍后重试。',
      'error',
    ],
    ['an answer that confirms nothing', () => ({ ok: true }), 'Word 插件安装失败，请稍后重试。', 'error'],
  ])('install: %s', async (_name, answer, message, tone) => {
    const fake = renderCenter(answer);
    fireEvent.click(screen.getByRole('button', { name: '安装 Word 插件' }));
    await waitFor(() => expect(notice()?.textContent).toBe(message));
    expect(notice()?.classList.contains(`ext-notice-${tone}`)).toBe(true);
    expect(fake.callsOf('command', 'install_word_addin')).toEqual([
      { facility: 'command', op: 'install_word_addin', args: {} },
    ]);
    expect(screen.getByRole('button', { name: '安装 Word 插件' })).toBeTruthy();
  });

  it('install: shows the busy state, ignores a second press and clears the old notice', async () => {
    const answers = [deferred<unknown>(), deferred<unknown>()];
    let call = 0;
    const fake = renderCenter(() => answers[call++]?.promise);
    fireEvent.click(screen.getByRole('button', { name: '安装 Word 插件' }));
    answers[0]?.resolve('installed');
    await waitFor(() => expect(notice()).not.toBeNull());

    fireEvent.click(screen.getByRole('button', { name: '安装 Word 插件' }));
    expect(notice()).toBeNull();
    const busy = screen.getByRole('button', { name: '正在安装…' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    fireEvent.click(busy);
    expect(fake.callsOf('command', 'install_word_addin')).toHaveLength(2);
    answers[1]?.resolve('current');
    await waitFor(() => expect(notice()?.textContent).toBe('Word 插件已是最新版本。'));
  });

  it.each([
    ['安装 Chrome 插件', 'chrome', buildSettings.extensionStores.chrome, '无法打开 Chrome 扩展商店。'],
    ['安装 Edge 插件', 'edge', buildSettings.extensionStores.edge, '无法打开 Edge 扩展商店。'],
  ])('%s opens the store in its browser and reports failures', async (label, browser, url, fallback) => {
    let failure: Error | null = null;
    const fake = renderCenter(() => {
      if (failure !== null) throw failure;
      return null;
    });
    fireEvent.click(screen.getByRole('button', { name: label }));
    await waitFor(() => expect(fake.callsOf('command', 'open_browser_store')).toHaveLength(1));
    expect(fake.callsOf('command', 'open_browser_store')[0]?.args).toEqual({ browser, url });
    expect(notice()).toBeNull();

    failure = new Error('');
    fireEvent.click(screen.getByRole('button', { name: label }));
    await waitFor(() => expect(notice()?.textContent).toBe(fallback));

    failure = new Error('未检测到 Google Chrome，请先安装浏览器后重试。');
    fireEvent.click(screen.getByRole('button', { name: label }));
    await waitFor(() => expect(notice()?.textContent).toBe('未检测到 Google Chrome，请先安装浏览器后重试。'));
    expect(notice()?.classList.contains('ext-notice-error')).toBe(true);
  });

  it('opens the Word guide and comes back', () => {
    renderCenter(() => null);
    fireEvent.click(screen.getByRole('button', { name: '查看使用引导' }));
    expect(screen.getByRole('heading', { name: 'Word 插件使用引导' })).toBeTruthy();
    expect(screen.getAllByRole('heading', { level: 2 }).map((heading) => heading.textContent)).toEqual([
      '重新打开 Word',
      '点击引用助手',
      '登录并插入引用',
    ]);
    expect(screen.getByText('点击这里')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '返回扩展中心' }));
    expect(screen.getByRole('heading', { name: '扩展中心' })).toBeTruthy();
  });
});
