import { afterEach, describe, expect, it, vi } from 'vitest';
import { desktopUnavailableMessage, invokeHost, isDesktop } from './bridge';
import { hostFetch } from './hostFetch';
import { serviceFetch } from './serviceFetch';
import { installFakeHost } from './testing/fakeHost';
import { installWindowDragRegion } from './windowDragRegion';

const setBridge = (value: unknown) => {
  (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__ = value;
};

afterEach(() => {
  delete (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
});

describe('in a plain browser', () => {
  it('is not the desktop, and host calls fail with the desktop-unavailable message', async () => {
    expect(isDesktop()).toBe(false);
    await expect(invokeHost('get_pdf_folder', {})).rejects.toThrow(desktopUnavailableMessage);
    await expect(hostFetch('https://service.test/api/health')).rejects.toThrow(desktopUnavailableMessage);
  });

  it('installs no window drag listener', () => {
    const addListener = vi.spyOn(document, 'addEventListener');
    const uninstall = installWindowDragRegion();
    expect(addListener).not.toHaveBeenCalled();
    expect(uninstall).not.toThrow();
  });

  it('sends service requests with the page fetch, credentials limited to the same origin', async () => {
    const fetchStub = vi.fn(async () => new Response('ok'));
    vi.stubGlobal('fetch', fetchStub);
    const signal = new AbortController().signal;
    await serviceFetch('/api/health', { method: 'GET', signal });
    expect(fetchStub).toHaveBeenCalledWith('/api/health', { method: 'GET', signal, credentials: 'same-origin' });
  });
});

describe('isDesktop', () => {
  it.each([
    ['a bridge with an invoke function', { invoke: () => null }, true],
    ['a bridge whose invoke is not a function', { invoke: 'yes' }, false],
    ['a bridge without invoke', { facility: () => null }, false],
    ['null', null, false],
    ['a string', 'host', false],
  ])('holds for %s: %s', (_name, bridge, expected) => {
    setBridge(bridge);
    expect(isDesktop()).toBe(expected);
  });

  it('is evaluated afresh at every call', () => {
    expect(isDesktop()).toBe(false);
    const host = installFakeHost();
    expect(isDesktop()).toBe(true);
    host.uninstall();
    expect(isDesktop()).toBe(false);
  });
});

describe('invokeHost on the desktop', () => {
  it('hands the command and arguments to the host and passes its result back unchanged', async () => {
    const result = { path: '/home/u/papers' };
    const host = installFakeHost(() => result);
    await expect(invokeHost('get_pdf_folder', { paperId: 7 })).resolves.toBe(result);
    expect(host.calls).toEqual([{ facility: 'command', op: 'get_pdf_folder', args: { paperId: 7 } }]);
  });

  it('passes the host error back unchanged, also when the host throws synchronously', async () => {
    const refusal = new Error('没有选择文件夹');
    installFakeHost(() => {
      throw refusal;
    });
    await expect(invokeHost('open_pdf_folder')).rejects.toBe(refusal);

    setBridge({
      invoke() {
        throw refusal;
      },
    });
    const pending = invokeHost('open_pdf_folder');
    await expect(pending).rejects.toBe(refusal);
  });
});
