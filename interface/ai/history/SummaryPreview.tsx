// A stored summary, read-only, beside the history list: copy, report and the Word download.
import { useEffect, useState } from 'react';
import { api, isAbortError } from '../../foundation/api';
import { messageOf } from '../../library/feedback';
import { AiContentView } from '../content/AiContentView';
import { CopyButton, localDateTime, WordButton } from '../summary/actions';
import { type Summary, summaryBody } from '../summary/records';
import { ReportControl } from '../summary/ReportControl';

export function SummaryPreview({ summaryId }: { summaryId: number }) {
  const [summary, setSummary] = useState<Summary | null>(null);
  const [error, setError] = useState('');
  const [actionError, setActionError] = useState('');

  useEffect(() => {
    const load = new AbortController();
    setSummary(null);
    setError('');
    api.getSummary<Summary>(summaryId, load.signal).then(
      (value) => value && setSummary(value),
      (failure: unknown) => !isAbortError(failure) && setError(messageOf(failure, '加载失败')),
    );
    return () => load.abort();
  }, [summaryId]);

  if (error !== '') {
    return (
      <aside className="ai-preview" aria-label="总结预览">
        <p className="error" role="alert">
          {error}
        </p>
      </aside>
    );
  }
  if (summary === null) {
    return (
      <aside className="ai-preview" aria-label="总结预览" role="status">
        加载中…
      </aside>
    );
  }
  const body = summaryBody(summary);
  return (
    <aside className="ai-preview" aria-label="总结预览">
      <header className="ai-result-head">
        <div>
          <h3>{summary.summary_title || '总结'}</h3>
          <p className="ai-result-meta" data-no-localize>{`${summary.filename ?? ''} · ${localDateTime(summary.created_at)}`}</p>
        </div>
        <div className="ai-result-actions">
          <CopyButton text={body} disabled={body === ''} />
          <ReportControl summaryId={summary.id} />
          <WordButton summaryId={summary.id} filename={summary.filename} label="下载 Word" onError={setActionError} />
        </div>
      </header>
      {actionError !== '' && (
        <p className="error" role="alert">
          {actionError}
        </p>
      )}
      <div data-no-localize>
        <AiContentView text={body} />
      </div>
    </aside>
  );
}
