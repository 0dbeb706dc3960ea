// A status or error line that clears itself 3600 ms after it was shown.
import { useCallback, useEffect, useRef, useState } from 'react';

export const transientMessageMs = 3600;

export function useTransientMessage(): [string | null, (message: string | null) => void] {
  const [message, setMessage] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const show = useCallback((next: string | null) => {
    clearTimeout(timer.current);
    setMessage(next);
    if (next !== null) timer.current = setTimeout(() => setMessage(null), transientMessageMs);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [message, show];
}
