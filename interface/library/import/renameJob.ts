// The rename job as the workbench reads it, and what a finished job means for the retry set.

export type RenameBatchStatus = 'pending' | 'running' | 'done' | 'error';

export interface RenameBatchItem {
  original_name: string;
  new_name: string;
  year: string;
  source: string;
}

export interface RenameBatch {
  id: number;
  status: RenameBatchStatus;
  file_count: number;
  processed: number;
  items: RenameBatchItem[];
  error: string | null;
}

export const failedSourcePrefix = '失败：';
export const pollMillis = 1500;

const statuses: readonly string[] = ['pending', 'running', 'done', 'error'];
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;
const text = (value: unknown): string => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '');
const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : 0);

/** The job in a service answer; null when it is not one. */
export function parseBatch(value: unknown): RenameBatch | null {
  if (!isRecord(value) || typeof value.id !== 'number' || !statuses.includes(text(value.status))) return null;
  const items = Array.isArray(value.items) ? value.items.filter(isRecord) : [];
  return {
    id: value.id,
    status: value.status as RenameBatchStatus,
    file_count: count(value.file_count),
    processed: count(value.processed),
    items: items.map((item) => ({
      original_name: text(item.original_name),
      new_name: text(item.new_name),
      year: text(item.year),
      source: text(item.source),
    })),
    error: typeof value.error === 'string' ? value.error : null,
  };
}

export const isActive = (job: RenameBatch | null): boolean => job !== null && (job.status === 'pending' || job.status === 'running');
export const isFailedItem = (item: RenameBatchItem): boolean => item.source.startsWith(failedSourcePrefix);

/** The ids to rename: the retry set, then the new papers, without repeats. */
export const renameIds = (retrySet: readonly number[], uploaded: readonly number[]): number[] => [
  ...new Set([...retrySet, ...uploaded]),
];

export interface FinishedOutcome {
  retrySet: number[];
  /** Failed plus missing items. */
  failures: number;
}

/**
 * What a done job leaves to retry: nothing when all went well; exactly the failed papers when the job
 * lists one item per paper of the retry set (items in ascending id order); else the whole retry set.
 */
export function finishedOutcome(job: RenameBatch, retrySet: readonly number[]): FinishedOutcome {
  const failedIndexes = job.items.flatMap((item, index) => (isFailedItem(item) ? [index] : []));
  const missing = Math.max(0, job.file_count - job.items.length);
  const failures = failedIndexes.length + missing;
  if (failures === 0) return { retrySet: [], failures };
  const consistent = missing === 0 && retrySet.length === job.items.length && job.items.length === job.file_count;
  if (!consistent) return { retrySet: [...retrySet], failures };
  const sorted = [...retrySet].sort((a, b) => a - b);
  return { retrySet: failedIndexes.flatMap((index) => sorted[index] ?? []), failures };
}

export const batchProgress = (job: RenameBatch): number =>
  job.file_count === 0 ? 0 : Math.round((job.processed / job.file_count) * 100);
