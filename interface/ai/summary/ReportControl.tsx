// Reporting a summary as unsafe or wrong: the control asks the service whether this user reported it
// already, and the dialog sends one report. The service takes one report per user and summary; its
// answer to a second one counts as success, since the report is on record either way.
import { useEffect, useId, useState } from 'react';
import { api, isAbortError } from '../../foundation/api';
import { Dialog } from '../../foundation/widgets';
import { messageOf } from '../../library/feedback';

export const reportReasons = [
  ['sexual', '色情'],
  ['violence', '暴力'],
  ['hate', '仇恨'],
  ['misinformation', '虚假'],
  ['privacy', '隐私'],
  ['other', '其他'],
] as const;

export const alreadyReported = '你已举报过该内容';
export const maxDetails = 200;

type ReportState = 'checking' | 'open' | 'reported';

export function ReportControl({ summaryId }: { summaryId: number | null }) {
  const [state, setState] = useState<ReportState>('checking');
  const [dialog, setDialog] = useState(false);

  useEffect(() => {
    if (summaryId === null) return undefined;
    const check = new AbortController();
    setState('checking');
    api.getSummaryReportStatus<{ reported?: unknown }>(summaryId, check.signal).then(
      (answer) => setState(answer?.reported === true ? 'reported' : 'open'),
      (error: unknown) => !isAbortError(error) && setState('open'),
    );
    return () => check.abort();
  }, [summaryId]);

  if (summaryId === null) {
    return (
      <button type="button" className="vm-button ai-action" disabled title="生成总结后可举报内容">
        举报
      </button>
    );
  }
  const title = state === 'checking' ? '正在确认举报状态…' : state === 'reported' ? alreadyReported : '举报 AI 生成内容';
  return (
    <>
      <button
        type="button"
        className="vm-button ai-action"
        disabled={state !== 'open'}
        title={title}
        onClick={() => setDialog(true)}
      >
        {state === 'reported' ? '已举报' : '举报'}
      </button>
      {dialog && (
        <SummaryReportDialog
          summaryId={summaryId}
          onReported={() => setState('reported')}
          onClose={() => setDialog(false)}
        />
      )}
    </>
  );
}

interface DialogProps {
  summaryId: number;
  onReported: () => void;
  onClose: () => void;
}

export function SummaryReportDialog({ summaryId, onReported, onClose }: DialogProps) {
  const [reason, setReason] = useState('');
  const [details, setDetails] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');
  const [done, setDone] = useState(false);
  const reasonId = useId();
  const detailsId = useId();

  const send = async () => {
    if (reason === '' || sending) return;
    setSending(true);
    setError('');
    try {
      await api.reportSummary(summaryId, reason, details.trim());
      setDone(true);
      onReported();
    } catch (failure) {
      const message = messageOf(failure, '举报提交失败，请重试');
      if (message === alreadyReported) {
        setDone(true);
        onReported();
      } else {
        setError(message);
      }
    } finally {
      setSending(false);
    }
  };

  if (done) {
    return (
      <Dialog title="举报已提交" description="感谢你的反馈，我们会用它改进内容安全与质量。" onDismiss={onClose} className="ai-report-dialog">
        <div className="vm-dialog-actions">
          <button type="button" className="vm-button vm-button-primary" onClick={onClose}>
            完成
          </button>
        </div>
      </Dialog>
    );
  }
  return (
    <Dialog
      title={
        <>
          <span className="ai-report-kicker">内容反馈</span>
          <span>举报 AI 生成内容</span>
        </>
      }
      description="帮助我们识别不安全或不准确的总结内容。提交后不可重复举报。"
      busy={sending}
      onDismiss={onClose}
      className="ai-report-dialog"
    >
      <button type="button" className="vm-dialog-close" aria-label="关闭" disabled={sending} onClick={onClose}>
        ×
      </button>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <label htmlFor={reasonId}>举报原因</label>
        <select id={reasonId} required value={reason} disabled={sending} onChange={(event) => setReason(event.target.value)}>
          <option value="">请选择举报原因</option>
          {reportReasons.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        <label htmlFor={detailsId}>补充说明（可选）</label>
        <textarea
          id={detailsId}
          maxLength={maxDetails}
          placeholder="可补充具体问题，最多 200 字"
          value={details}
          disabled={sending}
          onChange={(event) => setDetails(event.target.value.slice(0, maxDetails))}
        />
        <span className="ai-report-counter" aria-live="polite">{`${details.length}/${maxDetails}`}</span>
        {error !== '' && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
        <div className="vm-dialog-actions">
          <button type="button" className="vm-button" disabled={sending} onClick={onClose}>
            取消
          </button>
          <button type="submit" className="vm-button vm-button-primary" disabled={sending || reason === ''}>
            {sending ? '提交中…' : '提交举报'}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
