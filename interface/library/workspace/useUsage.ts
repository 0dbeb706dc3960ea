// The AI allowance shown in the sidebar. A read is tried at once and, while it keeps failing, again
// 1200 ms and 3500 ms after it was asked for; a newer request supersedes an older one. The allowance is
// read when the workspace opens, whenever the window gains focus and whenever a screen asks.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../foundation/api';
import type { UsageSummary } from './context';

/** When the attempts of one refresh start, in milliseconds after it was asked for. */
export const usageAttemptOffsets = [0, 1200, 3500] as const;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The allowance figures of an answer; null when the answer is not an object. Unknown members are dropped. */
export function parseUsage(value: unknown): UsageSummary | null {
  if (!isRecord(value)) return null;
  const usage: UsageSummary = {};
  if (typeof value.remaining_percent === 'number' && Number.isFinite(value.remaining_percent)) {
    usage.remaining_percent = value.remaining_percent;
  }
  if (typeof value.unified === 'boolean') usage.unified = value.unified;
  if (typeof value.unlimited === 'boolean') usage.unlimited = value.unlimited;
  if (typeof value.period === 'string') usage.period = value.period;
  if (typeof value.next_task_source === 'string') usage.next_task_source = value.next_task_source;
  if (typeof value.resets_at === 'string' || value.resets_at === null) usage.resets_at = value.resets_at;
  return usage;
}

export type UsageLevel = 'unlimited' | 'critical' | 'watch' | 'healthy';

/** The bar's fill (0..100) and level: critical at 15 % or less, watch at 55 % or less. */
export function usageLevel(usage: UsageSummary): { percent: number; level: UsageLevel } {
  if (usage.unlimited === true) return { percent: 100, level: 'unlimited' };
  const percent = Math.min(100, Math.max(0, usage.remaining_percent ?? 0));
  return { percent, level: percent <= 15 ? 'critical' : percent <= 55 ? 'watch' : 'healthy' };
}

export type UsageFetcher = () => Promise<unknown>;

/**
 * The allowance of the signed-in user (`userId`), cleared when nobody is signed in, and the refresh the
 * workspace offers its screens.
 */
export function useUsage(userId: number | null, fetchUsage: UsageFetcher = () => api.getUsage()) {
  const [usage, setUsage] = useState<UsageSummary | null>(null);
  const generation = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const fetchRef = useRef(fetchUsage);
  fetchRef.current = fetchUsage;
  const userRef = useRef(userId);
  userRef.current = userId;

  const cancel = useCallback(() => {
    generation.current += 1;
    for (const timer of timers.current) clearTimeout(timer);
    timers.current.clear();
  }, []);

  const refreshUsage = useCallback(() => {
    cancel();
    if (userRef.current === null) {
      setUsage(null);
      return;
    }
    const mine = generation.current;
    const startedAt = Date.now();
    const attempt = async (index: number): Promise<void> => {
      if (generation.current !== mine) return;
      try {
        const answer = parseUsage(await fetchRef.current());
        if (generation.current !== mine) return;
        if (answer !== null) {
          setUsage(answer);
          return;
        }
      } catch {
        // Quietly: the next attempt, or the next refresh, tries again.
      }
      if (generation.current !== mine) return;
      const offset = usageAttemptOffsets[index + 1];
      if (offset === undefined) return;
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        void attempt(index + 1);
      }, Math.max(0, startedAt + offset - Date.now()));
      timers.current.add(timer);
    };
    void attempt(0);
  }, [cancel]);

  useEffect(() => {
    setUsage(null); // another user's figures are never shown
    refreshUsage();
    const onFocus = () => refreshUsage();
    window.addEventListener('focus', onFocus);
    return () => {
      window.removeEventListener('focus', onFocus);
      cancel();
    };
  }, [userId, refreshUsage, cancel]);

  return { usage, refreshUsage };
}
