// One line of feedback under a panel: success, warning or error. A line clears itself 3600 ms after it
// appears; a newer line replaces it and starts its own time.
import { useCallback, useEffect, useRef, useState } from 'react';

export type FeedbackTone = 'success' | 'warning' | 'error';

export interface FeedbackLine {
  text: string;
  tone: FeedbackTone;
}

export const feedbackLifetimeMs = 3600;

export function useFeedbackLine() {
  const [line, setLine] = useState<FeedbackLine | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  const clear = useCallback(() => {
    clearTimeout(timer.current);
    setLine(null);
  }, []);

  const show = useCallback((text: string, tone: FeedbackTone) => {
    clearTimeout(timer.current);
    setLine({ text, tone });
    timer.current = setTimeout(() => setLine(null), feedbackLifetimeMs);
  }, []);

  return { line, show, clear };
}

/** The failure's own message when it has one, else the screen's fallback text. */
export function messageOf(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message.trim() !== '') return error.message;
  if (typeof error === 'string' && error.trim() !== '') return error;
  return fallback;
}
