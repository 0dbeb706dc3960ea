// Leaving a paper while its summary is being generated discards the summary. Actions that would leave
// it are held and the user is asked first; closing or reloading the window asks the browser's own
// question while any summary is generating.
import { type ReactNode, useCallback, useEffect, useRef, useState } from 'react';
import { ConfirmDialog } from '../../foundation/widgets';

export const leaveGuardTexts = {
  title: '总结还在生成',
  description: '离开这篇文献会中断当前总结，已生成的内容不会保留（本次额度会自动退还）。',
  detail: '可以先留在这里等待生成完成。',
  stay: '取消',
  leave: '仍然离开',
} as const;

export interface LeaveGuard {
  /** Runs `action` now, or holds it behind the question while the current paper is generating. */
  guard: (action: () => void) => void;
  setPaperGenerating: (paperId: number, generating: boolean) => void;
  /** The question, while one is asked. */
  dialog: ReactNode;
}

/**
 * `currentPaperId` gives the paper open in the reader (or null); `onStay` runs after the user chose to
 * stay, so that an address that already moved can be put back.
 */
export function useLeaveGuard(currentPaperId: () => number | null, onStay: () => void): LeaveGuard {
  const generating = useRef(new Set<number>());
  const [anyGenerating, setAnyGenerating] = useState(false);
  const [held, setHeld] = useState<{ action: () => void } | null>(null);
  const currentRef = useRef(currentPaperId);
  currentRef.current = currentPaperId;
  const stayRef = useRef(onStay);
  stayRef.current = onStay;

  const setPaperGenerating = useCallback((paperId: number, flag: boolean) => {
    if (flag) generating.current.add(paperId);
    else generating.current.delete(paperId);
    setAnyGenerating(generating.current.size > 0);
  }, []);

  const guard = useCallback((action: () => void) => {
    const id = currentRef.current();
    if (id !== null && generating.current.has(id)) setHeld({ action });
    else action();
  }, []);

  useEffect(() => {
    if (!anyGenerating) return undefined;
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      // Older engines show their question only when a return value is set.
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, [anyGenerating]);

  const dialog =
    held === null ? null : (
      <ConfirmDialog
        title={leaveGuardTexts.title}
        description={leaveGuardTexts.description}
        detail={leaveGuardTexts.detail}
        cancelLabel={leaveGuardTexts.stay}
        confirmLabel={leaveGuardTexts.leave}
        danger
        onCancel={() => {
          setHeld(null);
          stayRef.current();
        }}
        onConfirm={() => {
          setHeld(null);
          held.action();
        }}
      />
    );

  return { guard, setPaperGenerating, dialog };
}
