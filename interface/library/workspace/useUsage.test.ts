import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useUsage } from './useUsage';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** A fetcher that fails until `succeedFrom` calls were made, recording when each call came. */
function fetcher(succeedFrom: number, start: number) {
  const times: number[] = [];
  const fetch = vi.fn(async () => {
    times.push(Date.now() - start);
    if (times.length < succeedFrom) throw new Error('请求失败 (404)');
    return { remaining_percent: 56, unlimited: false, extra: 'dropped' };
  });
  return { fetch, times };
}

describe('allowance refresh', () => {
  it('tries at 0, 1200 and 3500 ms and keeps the first answer', async () => {
    const start = Date.now();
    const { fetch, times } = fetcher(3, start);
    const { result } = renderHook(() => useUsage(5, fetch));
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(times).toEqual([0, 1200, 3500]);
    expect(result.current.usage).toEqual({ remaining_percent: 56, unlimited: false });
  });

  it('gives up quietly after three failures, and a new refresh supersedes the running one', async () => {
    const start = Date.now();
    const { fetch, times } = fetcher(Number.POSITIVE_INFINITY, start);
    const { result } = renderHook(() => useUsage(5, fetch));
    await act(() => vi.advanceTimersByTimeAsync(500));
    act(() => result.current.refreshUsage());
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    // The first refresh stops after its first try; the second runs its own three.
    expect(times).toEqual([0, 500, 1700, 4000]);
    expect(result.current.usage).toBeNull();
  });

  it('asks nothing and shows nothing without a signed-in user', async () => {
    const { fetch } = fetcher(1, Date.now());
    const { result } = renderHook(() => useUsage(null, fetch));
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(fetch).not.toHaveBeenCalled();
    expect(result.current.usage).toBeNull();
  });

  it('reads again when the window gains focus', async () => {
    const { fetch } = fetcher(1, Date.now());
    renderHook(() => useUsage(5, fetch));
    await act(() => vi.advanceTimersByTimeAsync(0));
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fetch).toHaveBeenCalledTimes(2);
  });
});
