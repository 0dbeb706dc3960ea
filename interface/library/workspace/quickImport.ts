// Importing PDFs dropped anywhere on the workspace (or chosen with the paper list's upload button): the
// first file opens at once from the disk while all of them are uploaded into one group, in as many
// requests as the service's limits need; the temporary tab becomes the uploaded paper as soon as the
// first request is answered. An import of several files shows its progress and ends with a notice, or,
// when some files failed, with a report naming each of them.
import { useCallback, useEffect, useRef, useState } from 'react';
import { isAbortError, oversizeFileMessage } from '../../foundation/api';
import { messageOf, useTransientMessage } from '../feedback';
import type { Group, Paper } from '../records';
import type { OpenPaper, WorkspaceView } from './context';
import { importFailedMessage, importInRequests, isFailed, type FileOutcome } from './importRequests';
import { tabOf } from './tabs';

export { importFailedMessage };

export const noGroupMessage = '请先创建或选择一个分组';
export const noPdfMessage = '请拖入 PDF 文件';
export const noRecordMessage = '文件已发送，但服务器未返回文献记录';
export const importedNotice = (count: number) => `已导入 ${count} 个 PDF`;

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
  /** One upload request (the import splits the files into requests within the service's limits). */
  upload: (groupId: number, files: File[]) => Promise<Paper[]>;
  /** Once the first file is in: list views reload, groups reload, the tab becomes the paper. */
  settle: (temporaryId: number, paper: OpenPaper | null) => void;
  /** After each later request that imported something: list views and groups reload. */
  refresh: () => void;
  /** When the first file could not be imported: the temporary tab goes away. */
  abandon: (temporaryId: number) => void;
  /** Asks before leaving a paper whose summary is generating; runs `go` when the user agrees. */
  guard: (go: () => void) => void;
}

const imported = (outcomes: readonly FileOutcome[]) => outcomes.filter((outcome) => !isFailed(outcome)).length;

/** Where a running import of several files stands. */
export interface ImportProgress {
  done: number;
  total: number;
}

/** The end of an import of several files in which some failed: the count imported and each failure. */
export interface ImportReport {
  imported: number;
  failures: { name: string; message: string }[];
}

/** The quick import with its one-at-a-time rule, its progress, its report and its vanishing lines. */
export function useQuickImport(steps: ImportSteps, now: () => number = Date.now) {
  const [message, setMessage] = useTransientMessage();
  const [notice, setNotice] = useTransientMessage();
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [report, setReport] = useState<ImportReport | null>(null);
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
      const several = pdfs.length > 1;
      stepsRef.current.open(groupId, { id: temporaryId, filename: first.name, localFile: first });
      setReport(null);
      if (several) setProgress({ done: 0, total: pdfs.length });
      let settled = false;
      let importedBefore = 0;
      const onProgress = (outcomes: readonly FileOutcome[]) => {
        if (mounted.current && several) setProgress({ done: outcomes.length, total: pdfs.length });
        const opened = outcomes[0];
        if (!settled && opened !== undefined) {
          settled = true;
          if (isFailed(opened)) {
            stepsRef.current.abandon(temporaryId);
            if (!several) show(opened.error);
          } else {
            stepsRef.current.settle(temporaryId, opened.paper === null ? null : tabOf(opened.paper));
            if (opened.paper === null) show(noRecordMessage);
          }
        } else if (imported(outcomes) > importedBefore) {
          stepsRef.current.refresh();
        }
        importedBefore = imported(outcomes);
      };
      try {
        const outcomes = await importInRequests(pdfs, (files) => stepsRef.current.upload(groupId, files), onProgress);
        const failures = outcomes.filter(isFailed).map(({ file, error }) => ({ name: file.name, message: error }));
        if (several && mounted.current) {
          if (failures.length > 0) setReport({ imported: outcomes.length - failures.length, failures });
          else setNotice(importedNotice(outcomes.length));
        }
      } catch (error) {
        // Only a cancellation gets here; what was imported before it stays.
        if (!settled) stepsRef.current.abandon(temporaryId);
        if (!isAbortError(error)) show(messageOf(error, importFailedMessage));
      } finally {
        running.current = false;
        if (mounted.current) setProgress(null);
      }
    },
    [now, show, setNotice],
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

  const closeReport = useCallback(() => setReport(null), []);

  return { message, notice, progress, report, closeReport, start, isRunning: () => running.current };
}
