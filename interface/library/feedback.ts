// Status and error lines of the library screens: a failure's message, and lines that clear themselves
// 3600 ms after they appear (a newer line replaces the old one and starts its own time).
import { useCallback, useEffect, useRef, useState } from 'react';

export const transientMessageMs = 3600;

/** The failure's own message when it has one, else the screen's fallback text. */
export function messageOf(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message.trim() !== '') return error.message;
  if (typeof error === 'string' && error.trim() !== '') return error;
  return fallback;
}

/** A value that goes back to null `lifetimeMs` after it is set; with null it stays until replaced. */
export function useTimedValue<T>(lifetimeMs: number | null = transientMessageMs): [T | null, (next: T | null) => void] {
  const [value, setValue] = useState<T | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const set = useCallback(
    (next: T | null) => {
      clearTimeout(timer.current);
      setValue(next);
      if (next !== null && lifetimeMs !== null) timer.current = setTimeout(() => setValue(null), lifetimeMs);
    },
    [lifetimeMs],
  );
  useEffect(() => () => clearTimeout(timer.current), []);
  return [value, set];
}

export const useTransientMessage = () => useTimedValue<string>();

export type FeedbackTone = 'success' | 'warning' | 'error';

export interface FeedbackLine {
  text: string;
  tone: FeedbackTone;
}

/** A line with a tone; clears itself after `lifetimeMs`, or stays until replaced when that is null. */
export function useFeedbackLine(lifetimeMs: number | null = transientMessageMs) {
  const [line, setLine] = useTimedValue<FeedbackLine>(lifetimeMs);
  const show = useCallback((text: string, tone: FeedbackTone) => setLine({ text, tone }), [setLine]);
  const clear = useCallback(() => setLine(null), [setLine]);
  return { line, show, clear };
}
