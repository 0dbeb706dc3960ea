// The switch between the library and the review assistant: the page turns over (380 ms out, the mode
// flips, 380 ms in) unless the user prefers reduced motion, in which case the mode flips at once.
// A switch asked for while the page is turning is ignored.
import { useCallback, useEffect, useRef, useState } from 'react';

export type WorkspaceMode = 'library' | 'review';
export type FlipPhase = 'idle' | 'out' | 'in';

export const flipMs = 380;

export function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** `apply` makes the change of mode (with whatever else goes with it). */
export function useModeSwitch(mode: WorkspaceMode, apply: (next: WorkspaceMode) => void) {
  const [phase, setPhase] = useState<FlipPhase>('idle');
  const busy = useRef(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const applyRef = useRef(apply);
  applyRef.current = apply;

  useEffect(
    () => () => {
      for (const timer of timers.current) clearTimeout(timer);
    },
    [],
  );

  const switchMode = useCallback(
    (next: WorkspaceMode) => {
      if (busy.current || next === mode) return;
      if (prefersReducedMotion()) {
        applyRef.current(next);
        return;
      }
      busy.current = true;
      setPhase('out');
      timers.current.push(
        setTimeout(() => {
          applyRef.current(next);
          setPhase('in');
          timers.current.push(
            setTimeout(() => {
              busy.current = false;
              setPhase('idle');
            }, flipMs),
          );
        }, flipMs),
      );
    },
    [mode],
  );

  return { phase, switchMode };
}
