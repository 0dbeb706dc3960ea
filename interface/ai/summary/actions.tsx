// The actions on a finished summary, shared by the study panel and the history preview: copy, the
// Word export and the local date-time of a summary.
import { useEffect, useRef, useState } from 'react';
import { downloadFile } from '../../foundation/api';
import { Icon } from '../../foundation/widgets';
import { messageOf } from '../../library/feedback';

/** The local date and time of a time stamp, or the raw text when it does not parse. */
export function localDateTime(value: string | null | undefined): string {
  if (!value) return '';
  const time = new Date(value);
  if (Number.isNaN(time.getTime())) return value;
  return time.toLocaleString(undefined, { year: 'numeric', month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}

export function CopyButton({ text, disabled = false }: { text: string; disabled?: boolean }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<number | null>(null);
  useEffect(() => () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
  }, []);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      return; // the clipboard refused; nothing was copied, so nothing is claimed
    }
    setCopied(true);
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setCopied(false), 1600);
  };
  return (
    <button type="button" className="vm-button ai-action" disabled={disabled} onClick={() => void copy()}>
      <Icon name={copied ? 'check' : 'copy'} size={14} />
      <span>{copied ? '已复制' : '复制'}</span>
    </button>
  );
}

export interface WordButtonProps {
  summaryId: number;
  filename: string | null | undefined;
  label: string;
  onError: (message: string) => void;
}

/** Downloads the summary as a Word document, named as the service says, else after the paper. */
export function WordButton({ summaryId, filename, label, onError }: WordButtonProps) {
  const [busy, setBusy] = useState(false);
  const download = async () => {
    setBusy(true);
    try {
      await downloadFile(`/api/summaries/${summaryId}/docx`, `${filename || 'summary'}.docx`);
    } catch (error) {
      onError(messageOf(error, '下载失败'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <button type="button" className="vm-button ai-action" title="下载总结 Word" disabled={busy} onClick={() => void download()}>
      <Icon name="download" size={14} />
      <span>{label}</span>
    </button>
  );
}
