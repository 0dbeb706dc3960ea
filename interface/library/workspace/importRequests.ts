// Sending an import to the service in requests it accepts, and telling each file's outcome. The service
// stores all files of a request or none, so when it refuses a request of several files over one of them,
// those files are sent again one by one: only the file at fault fails, the others are imported.
import { ApiError, isAbortError, uploadBatches } from '../../foundation/api';
import { messageOf } from '../feedback';
import type { Paper } from '../records';

export const importFailedMessage = '导入失败';

/** A file's outcome: imported (with its record, or null when the service gave none), or failed. */
export type FileOutcome = { file: File; paper: Paper | null } | { file: File; error: string };

export const isFailed = (outcome: FileOutcome): outcome is { file: File; error: string } => 'error' in outcome;

/** The service refused the request over its content (a file it cannot take), not over the caller. */
const refusedForAFile = (error: unknown) => error instanceof ApiError && (error.status === 400 || error.status === 413);

/** Sends one request; one outcome per file, in order. Cancellations pass through. */
async function sendRequest(files: File[], send: (files: File[]) => Promise<Paper[]>): Promise<FileOutcome[]> {
  try {
    const papers = await send(files);
    // Record i belongs to file i only while no answer was dropped as unusable.
    const matched = papers.length === files.length;
    return files.map((file, index) => ({ file, paper: matched ? (papers[index] ?? null) : null }));
  } catch (error) {
    if (isAbortError(error)) throw error;
    if (files.length > 1 && refusedForAFile(error)) {
      const outcomes: FileOutcome[] = [];
      for (const file of files) outcomes.push(...(await sendRequest([file], send)));
      return outcomes;
    }
    const message = messageOf(error, importFailedMessage);
    return files.map((file) => ({ file, error: message }));
  }
}

/**
 * Uploads `files` in order, in as many requests as the service's limits need, one request at a time.
 * After each request `onProgress` gets every outcome so far. Resolves with one outcome per file; a
 * failed request fails only its own files. Rejects only when cancelled.
 */
export async function importInRequests(
  files: readonly File[],
  send: (files: File[]) => Promise<Paper[]>,
  onProgress: (outcomes: readonly FileOutcome[]) => void,
): Promise<FileOutcome[]> {
  const outcomes: FileOutcome[] = [];
  for (const batch of uploadBatches(files)) {
    outcomes.push(...(await sendRequest(batch, send)));
    onProgress([...outcomes]);
  }
  return outcomes;
}
