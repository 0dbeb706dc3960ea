// Record operations the list runs on one or many papers. Several papers are handled side by side: every
// request is sent at once, all are awaited, and the caller applies the successes and reports both counts.
import { api } from '../../foundation/api';
import { purgePaper } from '../../reader/files';
import type { Paper } from '../records';

export interface Settled {
  succeeded: number[];
  failed: number[];
}

/** Runs `action` for every id at the same time and sorts the ids by outcome (in the given order). */
export async function sideBySide(ids: readonly number[], action: (id: number) => Promise<unknown>): Promise<Settled> {
  const outcomes = await Promise.allSettled(
    ids.map((id) => {
      try {
        return action(id);
      } catch (error) {
        return Promise.reject(error);
      }
    }),
  );
  const settled: Settled = { succeeded: [], failed: [] };
  outcomes.forEach((outcome, index) => {
    const id = ids[index] as number;
    (outcome.status === 'fulfilled' ? settled.succeeded : settled.failed).push(id);
  });
  return settled;
}

/**
 * Deletes one paper on the service, then drops the local PDF cache's copies of it. The clean-up never
 * fails: the record is gone on the service, and a stale local copy is harmless.
 */
export async function deletePaper(paperId: number): Promise<void> {
  await api.deletePaper(paperId);
  void purgePaper(paperId);
}

export const deletePapers = (ids: readonly number[]): Promise<Settled> => sideBySide(ids, deletePaper);

export const movePapers = (ids: readonly number[], groupId: number): Promise<Settled> =>
  sideBySide(ids, (id) => api.movePaper(id, groupId));

export const moveReport = (ok: number, failed: number): string => `${ok} 篇已移动，${failed} 篇移动失败，请重试。`;
export const deleteReport = (ok: number, failed: number): string =>
  `${ok} 篇已删除，${failed} 篇删除失败，请重试。`;

/** Rows sorted by id, newest first (the favourites order). */
export const byIdDescending = (rows: readonly Paper[]): Paper[] => [...rows].sort((a, b) => b.id - a.id);
