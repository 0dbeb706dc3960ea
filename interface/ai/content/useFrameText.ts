// A text that may change many times a frame (a streamed answer), passed on at most once per animation
// frame: the first value at once, later ones when the next frame comes.
import { useEffect, useRef, useState } from 'react';

export function useFrameText(text: string): string {
  const [shown, setShown] = useState(text);
  const latest = useRef(text);
  const frame = useRef<number | null>(null);
  latest.current = text;

  useEffect(() => {
    if (text === shown || frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      setShown(latest.current);
    });
  }, [text, shown]);

  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    },
    [],
  );
  return shown;
}
