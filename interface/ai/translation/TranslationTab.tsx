// The "翻译" tab of the study panel: the instant translation of passages handed over from the reader,
// and the full-text translation of the paper (start and stop, progress, notes, the finished document).
import { useCallback, useState } from 'react';
import { useLanguage } from '../../foundation/language';
import { useWorkspace } from '../../library/workspace/context';
import { JobProgress, TranslationNotes } from './JobPanels';
import { LoadingLine } from './DocumentBlocks';
import { isActiveJob } from './records';
import { SnippetTranslation } from './SnippetTranslation';
import { TranslatedDocumentView } from './TranslatedDocumentView';
import { TranslationToolbar } from './TranslationToolbar';
import { useTranslatedDocument } from './useTranslatedDocument';
import { useTranslationPrefs } from './useTranslationPrefs';
import { useTranslationStatus } from './useTranslationStatus';
import './translation.css';

export const tabTexts = {
  readingStatus: '正在读取翻译状态…',
  retry: '重试',
  heading: '全文译文',
  saved: '已保存',
  loadingDocument: '正在载入图文译文…',
  reloadDocument: '重新加载译文',
  emptyTitle: '把全文整理成舒适的图文译文',
  emptyStart: '点击上方「翻译全文」，正文和图题、表题会翻译，图表内容以原图放在对应位置。',
  emptyScope:
    '文末参考文献保留原文，不翻译。作者、单位和通讯信息不翻译；图题、表题会翻译，图表内部文字、数字、符号与公式保留原样。',
} as const;

/** A failure with the button that tries again; nothing while `message` is empty. */
function RetryLine({ message, action, onAction }: { message: string; action: string; onAction: () => void }) {
  if (message === '') return null;
  return (
    <p className="error tr-read-error" role="alert">
      <span>{message}</span>
      <button type="button" className="vm-button" onClick={onAction}>
        {action}
      </button>
    </p>
  );
}

export interface TranslationTabProps {
  paperId: number;
  mode: string;
  summaryGenerating: boolean;
}

export function TranslationTab({ paperId, mode, summaryGenerating }: TranslationTabProps) {
  const { setCitationTarget } = useWorkspace();
  const { t } = useLanguage();
  const prefs = useTranslationPrefs();
  const status = useTranslationStatus(paperId, mode);
  const { state } = status;
  const document = useTranslatedDocument(paperId, mode, state.last_ready);
  const [scrollRoot, setScrollRoot] = useState<HTMLDivElement | null>(null);

  const showPage = useCallback(
    (page: number) => setCitationTarget({ id: `translation-${paperId}-${page}-${Date.now()}`, paperId, page }),
    [paperId, setCitationTarget],
  );

  const active = isActiveJob(state.active_job) ? state.active_job : null;
  const hasFinished = state.last_ready !== null;
  const shown = document.shown;
  const empty = status.loaded && !hasFinished && active === null && status.readError === '';

  return (
    <div className="ai-summary-tab tr-tab">
      <TranslationToolbar
        job={{
          loaded: status.loaded,
          active: active !== null,
          cancelling: active?.status === 'cancelling',
          hasFinished,
          pending: status.pending,
          summaryGenerating,
        }}
        prefs={prefs}
        onStart={status.start}
        onStop={status.stop}
      />
      <div ref={setScrollRoot} className="ai-summary-scroll tr-scroll">
        <SnippetTranslation prefs={prefs} />
        {status.actionError !== '' && (
          <p className="error" role="alert">
            {status.actionError}
          </p>
        )}
        <RetryLine message={status.readError} action={tabTexts.retry} onAction={status.retry} />
        {!status.loaded && status.readError === '' && <LoadingLine text={tabTexts.readingStatus} />}
        {active !== null && <JobProgress job={active} hasFinished={hasFinished} />}
        <TranslationNotes state={state} manifest={hasFinished ? (shown?.manifest ?? null) : null} translate={t} />
        {empty && (
          <div className="ai-empty">
            <h3>{tabTexts.emptyTitle}</h3>
            <p>{tabTexts.emptyStart}</p>
            <p className="tr-muted">{tabTexts.emptyScope}</p>
          </div>
        )}
        {hasFinished && (
          <article className="tr-result" aria-busy={document.loading}>
            <header className="ai-result-head">
              <h3>{tabTexts.heading}</h3>
              <span className="ai-status-chip">{tabTexts.saved}</span>
            </header>
            {document.loading && <LoadingLine text={tabTexts.loadingDocument} />}
            <RetryLine message={document.error} action={tabTexts.reloadDocument} onAction={document.reload} />
            {shown !== null && (
              <TranslatedDocumentView
                paperId={paperId}
                jobId={shown.jobId}
                manifest={shown.manifest}
                scrollRoot={scrollRoot}
                fontScale={prefs.fontScale}
                onShowPage={showPage}
              />
            )}
          </article>
        )}
      </div>
    </div>
  );
}
