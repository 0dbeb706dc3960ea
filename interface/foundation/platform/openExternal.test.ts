import { afterEach, describe, expect, it, vi } from 'vitest';
import { openExternal } from './openExternal';
import { installFakeHost } from './testing/fakeHost';

afterEach(() => {
  delete (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
});

describe('openExternal', () => {
  it('asks the desktop host to open the address and passes its refusal on', async () => {
    const host = installFakeHost(() => {
      throw new Error('只允许打开可信的 HTTPS 链接');
    });
    const open = vi.spyOn(window, 'open');
    await expect(openExternal('ftp://example.com/')).rejects.toThrow('只允许打开可信的 HTTPS 链接');
    expect(host.calls).toEqual([{ facility: 'command', op: 'open_external_url', args: { url: 'ftp://example.com/' } }]);
    expect(open).not.toHaveBeenCalled();
  });

  it('opens a new tab without opener or referrer in a browser', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternal('https://example.com/terms');
    expect(open).toHaveBeenCalledWith('https://example.com/terms', '_blank', 'noopener,noreferrer');
  });
});
