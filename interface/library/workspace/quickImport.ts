// Importing PDFs dropped anywhere on the workspace (or chosen with the paper list's upload button): the
// first file opens at once from the disk while all of them are uploaded into one group; the temporary
// tab then becomes the uploaded paper.
import { useCallback, useEffect, useRef } from 'react';
import { isAbortError, oversizeFileMessage } from '../../foundation/api';
import { messageOf, useTransientMessage } from '../feedback';
import type { Group, Paper } from '../records';
import type { OpenPaper, WorkspaceView } from './context';
import { tabOf } from './tabs';

export const noGroupMessage = '请先创建或选择一个分组';
export const noPdfMessage = '请拖入 PDF 文件';
export const importFailedMessage = '导入失败';
export const noRecordMessage = '文件已发送，但服务器未返回文献记录';
/** Error lines of the import stay this long. */

/** A PDF by its type or, when the type is missing or generic, by a name ending in ".pdf" (any case). */
export const isPdfFile = (file: File): boolean =>
  file.type === 'application/pdf' || file.name.toLowerCase().endsWith('.pdf');

export type ImportPlan = { error: string } | { groupId: number; pdfs: File[] };

/**
 * What an import will do: into `groupId` when given, else into the group of the current view, else into
 * the first group of the list; only the PDFs, and nothing at all when one of them is over the size limit.
 */
export function planImport(
  files: readonly File[],
  view: WorkspaceView,
  groups: readonly Group[],
  groupId?: number,
): ImportPlan {
  const target = groupId ?? (view.kind === 'group' ? view.groupId : groups[0]?.id);
  if (target === undefined) return { error: noGroupMessage };
  const pdfs = files.filter(isPdfFile);
  if (pdfs.length === 0) return { error: noPdfMessage };
  const oversize = oversizeFileMessage(pdfs);
  if (oversize !== null) return { error: oversize };
  return { groupId: target, pdfs };
}

export interface ImportSteps {
  /** Shows the target group and opens the temporary tab. */
  open: (groupId: number, tab: OpenPaper) => void;
  upload: (groupId: number, files: File[]) => Promise<Paper[]>;
  /** After a successful upload: list views reload, groups reload, the tab becomes the paper. */
  settle: (temporaryId: number, paper: OpenPaper | null) => void;
  /** After a failed upload: the temporary tab goes away. */
  abandon: (temporaryId: number) => void;
  /** Asks before leaving a paper whose summary is generating; runs `go` when the user agrees. */
  guard: (go: () => void) => void;
}

/** The quick import with its one-at-a-time rule and its vanishing error line. */
export function useQuickImport(steps: ImportSteps, now: () => number = Date.now) {
  const [message, setMessage] = useTransientMessage();
  const running = useRef(false);
  const stepsRef = useRef(steps);
  stepsRef.current = steps;
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const show = useCallback(
    (text: string) => {
      if (mounted.current) setMessage(text);
    },
    [setMessage],
  );

  const run = useCallback(
    async (groupId: number, pdfs: File[]) => {
      const first = pdfs[0];
      if (first === undefined) return;
      const temporaryId = -now();
      stepsRef.current.open(groupId, { id: temporaryId, filename: first.name, localFile: first });
      try {
        const papers = await stepsRef.current.upload(groupId, pdfs);
        const paper = papers[0];
        stepsRef.current.settle(temporaryId, paper === undefined ? null : tabOf(paper));
        if (paper === undefined) show(noRecordMessage);
      } catch (error) {
        stepsRef.current.abandon(temporaryId);
        if (!isAbortError(error)) show(messageOf(error, importFailedMessage));
      } finally {
        running.current = false;
      }
    },
    [now, show],
  );

  /** Starts an import unless one is running; `plan` decides the group and files, or the error. */
  const start = useCallback(
    (plan: ImportPlan) => {
      if (running.current) return;
      if ('error' in plan) {
        show(plan.error);
        return;
      }
      stepsRef.current.guard(() => {
        // The question may have been open while another import started.
        if (running.current) return;
        running.current = true;
        void run(plan.groupId, plan.pdfs);
      });
    },
    [run, show],
  );

  return { message, start, isRunning: () => running.current };
}
