// Whether the allowance lets a question be asked: none left, or the weekly allowance still being
// settled (re-read every 10 s while the tab shows it).
import { useEffect, useRef } from 'react';
import type { UsageSummary } from '../../library/workspace/context';

export const settlingRefreshMs = 10_000;

export type AllowanceNote = 'none' | 'settling' | null;

export function allowanceNote(usage: UsageSummary | null | undefined): AllowanceNote {
  if (usage === null || usage === undefined || usage.unified !== true || usage.unlimited === true) return null;
  if (usage.next_task_source === 'none') return 'none';
  if (usage.next_task_source === 'weekly_pending') return 'settling';
  return null;
}

export function useAllowanceWatch(watching: boolean, refreshUsage: () => void) {
  const refresh = useRef(refreshUsage);
  refresh.current = refreshUsage;
  useEffect(() => {
    if (!watching) return undefined;
    const timer = window.setInterval(() => refresh.current(), settlingRefreshMs);
    return () => window.clearInterval(timer);
  }, [watching]);
}
