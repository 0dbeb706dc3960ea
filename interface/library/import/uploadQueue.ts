// The upload workbench's queue: identity keys, duplicates, the 100-file cap, files that can never be
// uploaded, and which items a start uploads.
import { maxUploadMegabytes } from '../../foundation/api';

export type UploadStatus = 'pending' | 'uploading' | 'success' | 'failed';

export interface UploadQueueItem {
  id: string;
  file: File;
  progress: number;
  status: UploadStatus;
  /** A file that can never be uploaded (not a PDF, or over the size limit). */
  invalid: boolean;
  error?: string;
  paperId?: number;
}

export const maxQueueFiles = 100;
export const maxUploadFileBytes = maxUploadMegabytes * 1024 * 1024;
export const notPdfMessage = '仅支持 PDF 文件';
export const tooLargeMessage = `单个文件不能超过 ${maxUploadMegabytes}MB`;
export const queueFullMessage = `队列最多保留 ${maxQueueFiles} 个文件`;

export const statusLabels: Record<UploadStatus, string> = {
  pending: '待上传',
  uploading: '上传中',
  success: '成功',
  failed: '失败',
};

/** Name, size and last-modified time joined with NUL: two files with the same key are duplicates. */
export const fileIdentity = (file: File): string => [file.name, String(file.size), String(file.lastModified)].join('\0');

const isPdf = (file: File): boolean => file.type === 'application/pdf' || /\.pdf$/i.test(file.name);

export function newQueueItem(file: File, now = Date.now(), random = Math.random()): UploadQueueItem {
  const base = { id: `${fileIdentity(file)}\0${now}\0${random}`, file, progress: 0 };
  if (!isPdf(file)) return { ...base, status: 'failed', invalid: true, error: notPdfMessage };
  if (file.size > maxUploadFileBytes) return { ...base, status: 'failed', invalid: true, error: tooLargeMessage };
  return { ...base, status: 'pending', invalid: false };
}

export interface QueueAddition {
  queue: UploadQueueItem[];
  duplicates: number;
  overflow: number;
}

/** Appends `files` in order: past 100 entries they overflow, a queued identity is a duplicate. */
export function addToQueue(queue: readonly UploadQueueItem[], files: readonly File[]): QueueAddition {
  const next = [...queue];
  const keys = new Set(queue.map((item) => fileIdentity(item.file)));
  let duplicates = 0;
  let overflow = 0;
  for (const file of files) {
    const key = fileIdentity(file);
    if (next.length >= maxQueueFiles) overflow += 1;
    else if (keys.has(key)) duplicates += 1;
    else {
      keys.add(key);
      next.push(newQueueItem(file));
    }
  }
  return { queue: next, duplicates, overflow };
}

/** "<n> 个重复文件已跳过" and/or the cap, joined by "；"; empty with neither. */
export function queueNotice({ duplicates, overflow }: Pick<QueueAddition, 'duplicates' | 'overflow'>): string {
  const parts: string[] = [];
  if (duplicates > 0) parts.push(`${duplicates} 个重复文件已跳过`);
  if (overflow > 0) parts.push(queueFullMessage);
  return parts.join('；');
}

/** The items a start uploads: pending ones, and failed ones that can be uploaded and have no paper yet. */
export const workSet = (queue: readonly UploadQueueItem[]): UploadQueueItem[] =>
  queue.filter((item) => item.status === 'pending' || (item.status === 'failed' && !item.invalid && item.paperId === undefined));

export const canRemove = (item: UploadQueueItem): boolean => item.status === 'pending' || item.status === 'failed';

/** KB below 1 MB (one decimal, at least 0.1), else MB: one decimal from 10 MB up, two below. */
export function formatFileSize(bytes: number): string {
  const mb = bytes / (1024 * 1024);
  if (mb < 1) return `${Math.max(0.1, bytes / 1024).toFixed(1)} KB`;
  return `${mb.toFixed(mb >= 10 ? 1 : 2)} MB`;
}
