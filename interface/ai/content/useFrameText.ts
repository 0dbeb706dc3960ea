// A text that may change many times a second (a streamed answer), passed on at most once per
// animation frame and at least `minGapMs` apart: the first value at once, later ones in the first
// frame after the gap. Reading text does not need more than ten updates a second, and each update of
// a long answer costs a parse and a layout.
import { useEffect, useRef, useState } from 'react';

export const minGapMs = 100;

export function useFrameText(text: string): string {
  const [shown, setShown] = useState(text);
  const latest = useRef(text);
  const pending = useRef<{ timer: number | null; frame: number | null }>({ timer: null, frame: null });
  const lastShownAt = useRef(0);
  latest.current = text;

  useEffect(() => {
    const waiting = pending.current;
    if (text === shown || waiting.timer !== null || waiting.frame !== null) return;
    const show = () => {
      waiting.timer = null;
      waiting.frame = requestAnimationFrame(() => {
        waiting.frame = null;
        lastShownAt.current = performance.now();
        setShown(latest.current);
      });
    };
    const wait = lastShownAt.current + minGapMs - performance.now();
    if (wait > 0) waiting.timer = window.setTimeout(show, wait);
    else show();
  }, [text, shown]);

  useEffect(() => {
    const waiting = pending.current;
    return () => {
      if (waiting.timer !== null) window.clearTimeout(waiting.timer);
      if (waiting.frame !== null) cancelAnimationFrame(waiting.frame);
    };
  }, []);
  return shown;
}
