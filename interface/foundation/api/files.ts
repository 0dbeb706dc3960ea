// Files to and from the service: uploads with progress, downloads handed to the user, and the size
// limit checked before anything is sent.

import { serviceFetch } from '../platform';
import { currentAccessToken } from '../session/tokenStore';
import { apiBase } from './base';
import { ApiError, detailMessage, unreachableShortMessage } from './errors';
import { csrfHeader, refreshSession } from './request';

// The service's upload limits, in one place: it refuses a file over `maxUploadBytes`, a request with more
// than `maxFilesPerUpload` files, and a request body over `maxUploadBytes` plus 1 MiB of room for the
// multipart framing. Clients split larger imports into several requests (see `uploadBatches`).

/** No single uploaded file may be larger than this many mebibytes. */
export const maxUploadMegabytes = 100;
export const maxUploadBytes = maxUploadMegabytes * 1024 * 1024;
/** Files one upload request may carry. */
export const maxFilesPerUpload = 100;
/** File bytes one upload request may carry; the framing of up to 100 parts fits the service's 1 MiB room. */
export const maxUploadRequestBytes = maxUploadBytes;

/**
 * Splits files, in order, into upload requests the service accepts: at most `maxFilesPerUpload` files
 * and `maxUploadRequestBytes` of file bytes each. A file that is alone over the byte limit still gets a
 * request of its own (the service then refuses it by name); callers reject such files beforehand.
 */
export function uploadBatches<T extends { size: number }>(files: readonly T[]): T[][] {
  const batches: T[][] = [];
  let current: T[] = [];
  let bytes = 0;
  for (const file of files) {
    if (current.length > 0 && (current.length >= maxFilesPerUpload || bytes + file.size > maxUploadRequestBytes)) {
      batches.push(current);
      current = [];
      bytes = 0;
    }
    current.push(file);
    bytes += file.size;
  }
  if (current.length > 0) batches.push(current);
  return batches;
}

/** The message for the first file over the limit, or null when every file fits. */
export function oversizeFileMessage(files: Iterable<{ name: string; size: number }>): string | null {
  for (const file of files) {
    if (file.size > maxUploadBytes) return `「${file.name}」超过单个文件 ${maxUploadMegabytes}MB 的上限`;
  }
  return null;
}

export const unrecognisedUploadMessage = '服务器返回了无法识别的上传结果';

/** Upload progress while sending: whole percent, held at 99 until the answer arrives. */
export const uploadPercent = (sent: number, total: number) => Math.min(99, Math.round((sent / total) * 100));

/**
 * Web only: uploads one file to a group as the multipart field "files", reporting progress while the
 * total is known. A 401 is answered by one renewal and one repetition. Fails with "无法连接服务器：
 * {base}", with `ApiError` ("上传失败 ({status})" when the service gives no detail), or with
 * "服务器返回了无法识别的上传结果" when a success is not JSON.
 */
export async function uploadWithProgress<T = unknown>(
  groupId: number | string,
  file: Blob & { name?: string },
  onProgress: (percent: number) => void,
  retry = true,
): Promise<T> {
  const base = apiBase();
  const answer = await sendUpload(`${base}/api/groups/${groupId}/papers`, file, onProgress, base);
  if (answer.status === 401 && retry && (await refreshSession())) {
    return uploadWithProgress<T>(groupId, file, onProgress, false);
  }
  if (answer.status < 200 || answer.status > 299) {
    throw new ApiError(answer.status, detailMessage(answer.text) ?? `上传失败 (${answer.status})`);
  }
  try {
    return JSON.parse(answer.text) as T;
  } catch {
    throw new Error(unrecognisedUploadMessage);
  }
}

interface UploadAnswer {
  status: number;
  text: string;
}

// XMLHttpRequest, because fetch reports no upload progress.
function sendUpload(
  url: string,
  file: Blob & { name?: string },
  onProgress: (percent: number) => void,
  base: string,
): Promise<UploadAnswer> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('POST', url);
    request.withCredentials = true;
    const token = currentAccessToken();
    if (token !== null) request.setRequestHeader('Authorization', `Bearer ${token}`);
    request.upload.onprogress = (event) => {
      if (event.lengthComputable && event.total > 0) onProgress(uploadPercent(event.loaded, event.total));
    };
    request.onload = () => resolve({ status: request.status, text: request.responseText });
    request.onerror = () => reject(new Error(unreachableShortMessage(base)));
    request.onabort = () => reject(new DOMException('The operation was aborted.', 'AbortError'));
    const form = new FormData();
    if (file.name !== undefined) form.append('files', file, file.name);
    else form.append('files', file);
    request.send(form);
  });
}

/**
 * The file name from a Content-Disposition header: the first filename= or filename*= parameter, with
 * an optional UTF-8'' prefix and quotes skipped, percent-decoded; null when there is none.
 */
export function dispositionFilename(header: string | null): string | null {
  if (header === null) return null;
  const match = /filename\*?=\s*(?:UTF-8'')?["']?([^"';]*)/i.exec(header);
  const raw = match?.[1]?.trim() ?? '';
  if (raw === '') return null;
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw; // a stray "%" is part of the name
  }
}

/**
 * Downloads base + `path` with the bearer token and offers it to the user under the answer's file name,
 * else `defaultName`. With `body` the request is a JSON POST of it (with the web's CSRF header), else a GET.
 * A failure to send passes through unchanged; a 401 is renewed and sent once more; another non-success
 * status fails with "下载失败 ({status})".
 */
export async function downloadFile(path: string, defaultName: string, body?: unknown): Promise<void> {
  const url = apiBase() + path;
  const send = () => {
    const token = currentAccessToken();
    const auth: Record<string, string> = token === null ? {} : { Authorization: `Bearer ${token}` };
    if (body === undefined) return serviceFetch(url, { headers: auth });
    const headers = { 'Content-Type': 'application/json', ...csrfHeader(), ...auth };
    return serviceFetch(url, { method: 'POST', headers, body: JSON.stringify(body) });
  };
  let response = await send();
  if (response.status === 401 && (await refreshSession())) {
    response.body?.cancel().catch(() => undefined);
    response = await send();
  }
  if (!response.ok) {
    response.body?.cancel().catch(() => undefined);
    throw new Error(`下载失败 (${response.status})`);
  }
  const name = dispositionFilename(response.headers.get('content-disposition')) ?? defaultName;
  saveBlobAs(await response.blob(), name);
}

/** Offers `data` to the user as a download named `filename`. */
export function saveBlobAs(data: Blob, filename: string): void {
  const url = URL.createObjectURL(data);
  const link = document.createElement('a');
  link.href = url;
  link.download = filename;
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    URL.revokeObjectURL(url);
  }
}
