import { afterEach, describe, expect, it, vi } from 'vitest';
import { openUrlEvent, startShareLinkListener } from './shareLinkListener';

const valid = (n: number) => `vellumora://share/${'p'.repeat(15)}${n}?code=${'c'.repeat(24)}`;
const route = (n: number) => `/share/${'p'.repeat(15)}${n}?launch_code=${'c'.repeat(24)}`;

/** A host bridge with the event facility and deep_link.get_current answering `current`. */
function installHost(current: () => Promise<unknown>) {
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const facility = vi.fn((name: string, op: string) =>
    name === 'deep_link' && op === 'get_current' ? current() : Promise.reject(new Error('unexpected')),
  );
  (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__ = {
    invoke: vi.fn(),
    facility,
    listen: (event: string, handler: (payload: unknown) => void) => {
      const set = handlers.get(event) ?? new Set();
      set.add(handler);
      handlers.set(event, set);
      return () => set.delete(handler);
    },
  };
  const emit = (payload: unknown) => handlers.get(openUrlEvent)?.forEach((handler) => handler(payload));
  const listening = () => handlers.get(openUrlEvent)?.size ?? 0;
  return { emit, listening };
}

afterEach(() => {
  delete (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
});

describe('startShareLinkListener', () => {
  it('goes to the first acceptable link of an event and ignores the rest', async () => {
    const host = installHost(async () => null);
    const navigate = vi.fn();
    await startShareLinkListener(navigate);
    host.emit(['vellumora://share/short?code=x', valid(2), valid(3)]);
    expect(navigate.mock.calls).toEqual([[route(2)]]);
    host.emit('not a list');
    host.emit([42, 'javascript:alert(1)']);
    expect(navigate).toHaveBeenCalledTimes(1);
  });

  it('handles the current URLs like an event once subscribed, and stops on request', async () => {
    const host = installHost(async () => [valid(1)]);
    const navigate = vi.fn();
    const stop = await startShareLinkListener(navigate);
    expect(navigate.mock.calls).toEqual([[route(1)]]);
    expect(host.listening()).toBe(1);
    stop();
    expect(host.listening()).toBe(0);
  });

  it('ends the subscription and fails when the current URLs cannot be read', async () => {
    const host = installHost(async () => {
      throw new Error('no');
    });
    await expect(startShareLinkListener(vi.fn())).rejects.toThrow('no');
    expect(host.listening()).toBe(0);
  });

  it('does nothing in a browser', async () => {
    const navigate = vi.fn();
    const stop = await startShareLinkListener(navigate);
    stop();
    expect(navigate).not.toHaveBeenCalled();
  });
});
