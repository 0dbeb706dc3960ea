// The desktop host's updater facility and restart, as the update dialog uses them.
//
// Download events arrive as the window event "vellumora:updater-event" whose detail names the channel
// the download was started with; only the events of our own channel are passed on.
import { invokeFacility } from '../platform';

export interface UpdateHandle {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export const updaterEventName = 'vellumora:updater-event';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function readHandle(value: unknown): UpdateHandle | null {
  if (value === null) return null;
  if (!isRecord(value) || typeof value.rid !== 'number' || typeof value.version !== 'string') {
    throw new Error('更新服务返回了无法识别的结果');
  }
  return {
    rid: value.rid,
    currentVersion: typeof value.currentVersion === 'string' ? value.currentVersion : '',
    version: value.version,
    date: typeof value.date === 'string' ? value.date : null,
    body: typeof value.body === 'string' ? value.body : null,
    rawJson: value.rawJson,
  };
}

function readEvent(value: unknown): DownloadEvent | null {
  if (!isRecord(value)) return null;
  const data = isRecord(value.data) ? value.data : {};
  if (value.event === 'Started') {
    const length = data.contentLength;
    return { event: 'Started', data: typeof length === 'number' ? { contentLength: length } : {} };
  }
  if (value.event === 'Progress' && typeof data.chunkLength === 'number') {
    return { event: 'Progress', data: { chunkLength: data.chunkLength } };
  }
  if (value.event === 'Finished') return { event: 'Finished' };
  return null;
}

/** Asks the host whether a newer signed build is offered; null when there is none. */
export async function checkForUpdate(timeoutMs: number): Promise<UpdateHandle | null> {
  return readHandle(await invokeFacility('updater', 'check', { timeout: timeoutMs }));
}

let channelCount = 0;

/**
 * Downloads, verifies and installs the build of `handle`; `onEvent` receives the download events while it
 * runs. Resolves once the verified build is installed.
 */
export async function downloadAndInstall(
  handle: UpdateHandle,
  timeoutMs: number,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  channelCount += 1;
  const channel = `update-${Date.now()}-${channelCount}`;
  const listener = (raw: Event) => {
    const detail: unknown = (raw as CustomEvent<unknown>).detail;
    if (!isRecord(detail) || detail.channel !== channel) return;
    const event = readEvent(detail.event);
    if (event !== null) onEvent(event);
  };
  window.addEventListener(updaterEventName, listener);
  try {
    await invokeFacility('updater', 'download_and_install', { rid: handle.rid, timeout: timeoutMs, channel });
  } finally {
    window.removeEventListener(updaterEventName, listener);
  }
}

/** Forgets a handle in the host; failures do not matter to the caller. */
export function closeUpdateHandle(handle: UpdateHandle): void {
  invokeFacility('updater', 'close', { rid: handle.rid }).catch(() => undefined);
}

/** Replaces the running client with the installed build. */
export async function restartApp(): Promise<void> {
  await invokeFacility('process', 'restart', {});
}
