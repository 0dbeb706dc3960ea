// On the desktop, files the page downloads are saved straight into the downloads folder by the host,
// which then raises a "vellumora-download" event on `window`. This line tells the user where the file
// went, or why it was not saved, and clears itself like the other status lines.
import { useEffect, useRef, useState } from 'react';

export const downloadEventName = 'vellumora-download';
const noticeLifetimeMs = 3600;

export type DownloadOutcome =
  | { state: 'saved'; name: string; path: string }
  | { state: 'failed'; name: string; message: string };

/** The event's detail when it has the host's shape, else null (anything else is ignored). */
export function downloadOutcomeOf(detail: unknown): DownloadOutcome | null {
  if (typeof detail !== 'object' || detail === null) return null;
  const { state, name, path, message } = detail as Record<string, unknown>;
  if (typeof name !== 'string') return null;
  if (state === 'saved' && typeof path === 'string') return { state, name, path };
  if (state === 'failed' && typeof message === 'string') return { state, name, message };
  return null;
}

function useDownloadOutcome(): DownloadOutcome | null {
  const [outcome, setOutcome] = useState<DownloadOutcome | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => {
    const onDownload = (event: Event) => {
      const next = downloadOutcomeOf((event as CustomEvent<unknown>).detail);
      if (next === null) return;
      clearTimeout(timer.current);
      setOutcome(next);
      timer.current = setTimeout(() => setOutcome(null), noticeLifetimeMs);
    };
    window.addEventListener(downloadEventName, onDownload);
    return () => {
      window.removeEventListener(downloadEventName, onDownload);
      clearTimeout(timer.current);
    };
  }, []);
  return outcome;
}

export function DownloadNotice() {
  const outcome = useDownloadOutcome();
  if (outcome === null) return null;
  const failed = outcome.state === 'failed';
  return (
    <div className={`download-notice${failed ? ' download-notice-error' : ''}`} role={failed ? 'alert' : 'status'}>
      <span>{failed ? '下载失败：' : '已保存到下载文件夹：'}</span>
      <span data-no-localize="" title={outcome.state === 'saved' ? outcome.path : undefined}>
        {outcome.name}
      </span>
      {failed && <span className="download-notice-reason">{outcome.message}</span>}
    </div>
  );
}
