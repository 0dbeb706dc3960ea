import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LanguageProvider } from '../language';
import { deferred, type FakeHost, type HostCall, installFakeHost } from '../platform/testing/fakeHost';
import { checkForUpdatesEvent, resetStartupCheckForTests, UpdateDialog } from './UpdateDialog';
import { formatSize, progressLine, updateErrorText } from './updateFormat';
import { updaterEventName } from './updater';

const offer = { rid: 7, currentVersion: '26.2.11', version: '26.2.12', date: null, body: '  更快的列表  ', rawJson: {} };

function emit(channel: string, event: unknown) {
  window.dispatchEvent(new CustomEvent(updaterEventName, { detail: { channel, event } }));
}

function renderDialog() {
  return render(
    <LanguageProvider>
      <UpdateDialog />
    </LanguageProvider>,
  );
}

const dialog = () => screen.queryByTestId('update-dialog');

describe('update dialog', () => {
  let host: FakeHost;
  let answer: (call: HostCall) => unknown;

  beforeEach(() => {
    vi.useFakeTimers();
    resetStartupCheckForTests();
    answer = () => null;
    host = installFakeHost((call) => answer(call));
  });
  afterEach(() => {
    host.uninstall();
    vi.useRealTimers();
  });

  async function startupCheck() {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1500);
    });
  }

  it('checks silently once after start and shows nothing when there is no update', async () => {
    const view = renderDialog();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1499);
    });
    expect(host.callsOf('updater', 'check')).toHaveLength(0);
    await startupCheck();
    expect(host.callsOf('updater', 'check')).toEqual([{ facility: 'updater', op: 'check', args: { timeout: 15000 } }]);
    expect(dialog()).toBeNull();
    view.unmount();
    renderDialog();
    await startupCheck();
    expect(host.callsOf('updater', 'check')).toHaveLength(1);
  });

  it('logs a failed silent check and opens nothing; an interactive failure shows the error state', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    answer = () => {
      throw new Error('  连接更新服务超时 ');
    };
    renderDialog();
    await startupCheck();
    expect(dialog()).toBeNull();
    expect(warn).toHaveBeenCalledWith('Automatic update check failed', '连接更新服务超时');
    await act(async () => {
      window.dispatchEvent(new Event(checkForUpdatesEvent));
    });
    expect(dialog()?.dataset.status).toBe('error');
    expect(screen.getByRole('alert').textContent).toBe('连接更新服务超时');
    expect(screen.getByText('客户端未发生更改，请检查网络后重试。')).toBeTruthy();
    warn.mockRestore();
  });

  it('an interactive check with nothing new says so and closes with Done', async () => {
    renderDialog();
    await startupCheck();
    await act(async () => {
      window.dispatchEvent(new Event(checkForUpdatesEvent));
    });
    expect(screen.getByText('当前已是最新版本')).toBeTruthy();
    fireEvent.click(screen.getByText('完成'));
    expect(dialog()).toBeNull();
  });

  it('offers a found update, downloads with progress, ignores Escape meanwhile, installs and restarts', async () => {
    const download = deferred<null>();
    answer = (call) => {
      if (call.op === 'check') return offer;
      if (call.op === 'download_and_install') return download.promise;
      return null;
    };
    renderDialog();
    await startupCheck();
    expect(dialog()?.dataset.status).toBe('available');
    expect(screen.getByText('可更新至 26.2.12，当前版本为 26.2.11。')).toBeTruthy();
    expect(screen.getByText('更快的列表')).toBeTruthy();

    await act(async () => {
      fireEvent.click(screen.getByText('下载并安装'));
    });
    const [call] = host.callsOf('updater', 'download_and_install');
    expect(call?.args).toMatchObject({ rid: 7, timeout: 120000 });
    const channel = String(call?.args.channel);
    act(() => {
      emit('another', { event: 'Started', data: { contentLength: 1 } });
      emit(channel, { event: 'Started', data: { contentLength: 2048 } });
      emit(channel, { event: 'Progress', data: { chunkLength: 1024 } });
    });
    expect(screen.getByText('50% · 1 KB / 2 KB')).toBeTruthy();
    fireEvent.keyDown(dialog()!, { key: 'Escape' });
    expect(dialog()?.dataset.status).toBe('downloading');
    expect(screen.queryByLabelText('关闭更新窗口')).toBeNull();

    await act(async () => {
      download.resolve(null);
    });
    expect(dialog()?.dataset.status).toBe('installed');
    expect(host.callsOf('process', 'restart')).toHaveLength(1);
  });

  it('a refused download shows the host error and the handle is closed when the dialog closes', async () => {
    answer = (call) => {
      if (call.op === 'check') return offer;
      if (call.op === 'download_and_install') throw new Error('更新包签名验证失败');
      return null;
    };
    renderDialog();
    await startupCheck();
    await act(async () => {
      fireEvent.click(screen.getByText('下载并安装'));
    });
    expect(dialog()?.dataset.status).toBe('error');
    expect(screen.getByRole('alert').textContent).toBe('更新包签名验证失败');
    expect(host.callsOf('process', 'restart')).toHaveLength(0);
    fireEvent.click(screen.getByLabelText('关闭更新窗口'));
    expect(dialog()).toBeNull();
    expect(host.callsOf('updater', 'close')).toEqual([{ facility: 'updater', op: 'close', args: { rid: 7 } }]);
  });

  it('renders nothing in a browser', async () => {
    host.uninstall();
    renderDialog();
    await startupCheck();
    act(() => {
      window.dispatchEvent(new Event(checkForUpdatesEvent));
    });
    expect(dialog()).toBeNull();
  });
});

describe('update texts', () => {
  it.each([
    [0, 'en', '0 B'],
    [Number.NaN, 'en', '0 B'],
    [-5, 'en', '0 B'],
    [1023, 'en', '1,023 B'],
    [1536, 'en', '1.5 KB'],
    [3.5 * 1024 * 1024, 'zh', '3.5 MB'],
    [5 * 1024 ** 4, 'en', '5,120 GB'],
  ] as const)('formats %s bytes in %s as %s', (bytes, language, text) => {
    expect(formatSize(bytes, language)).toBe(text);
  });

  it('shows only the received size without a total, and caps the percentage at 100', () => {
    expect(progressLine(3.5 * 1024 * 1024, null, 'en')).toBe('3.5 MB');
    expect(progressLine(10, 0, 'en')).toBe('10 B');
    expect(progressLine(4096, 2048, 'en')).toBe('100% · 4 KB / 2 KB');
  });

  it.each([
    [new Error('  bad  '), 'bad'],
    ['  text ', 'text'],
    [new Error('   '), 'Unknown updater error'],
    [undefined, 'Unknown updater error'],
  ])('takes the text of %s', (error, text) => {
    expect(updateErrorText(error)).toBe(text);
  });
});
