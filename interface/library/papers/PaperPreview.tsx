// The quick preview pane beside the list: the paper's file name and its pages in the embedded reader.
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { isAbortError } from '../../foundation/api';
import { Icon } from '../../foundation/widgets';
import { downloadPaperPdf } from '../../reader/files';
import { library } from '../library';
import type { Paper } from '../records';
import { messageOf, useTransientMessage } from '../feedback';
import { useWorkspace } from '../workspace/context';
import './papers.css';

const EmbeddedReader = lazy(() =>
  import('../../reader/PdfReader').then((module) => ({ default: module.PdfReader })),
);

export interface PaperPreviewProps {
  paperId: number;
}

type PreviewState = { kind: 'loading' } | { kind: 'failed'; message: string } | { kind: 'ready'; paper: Paper };

export function PaperPreview({ paperId }: PaperPreviewProps) {
  const { setSelected, dataVersion } = useWorkspace();
  const [state, setState] = useState<PreviewState>({ kind: 'loading' });
  const seq = useRef(0);
  const shownId = useRef<number | null>(null);
  const [downloadError, showDownloadError] = useTransientMessage();
  const [downloading, setDownloading] = useState(false);

  const load = useCallback(() => {
    const current = ++seq.current;
    // A reload of the same paper (after a rename, say) keeps the record on screen until it answers.
    if (shownId.current !== paperId) setState({ kind: 'loading' });
    const controller = new AbortController();
    library.getPaper(paperId, controller.signal).then(
      (paper) => {
        if (current !== seq.current) return;
        shownId.current = paper.id;
        setState({ kind: 'ready', paper });
      },
      (failure: unknown) => {
        if (current !== seq.current || isAbortError(failure)) return;
        shownId.current = null;
        setState({ kind: 'failed', message: messageOf(failure, '预览加载失败') });
      },
    );
    return () => {
      seq.current += 1;
      controller.abort();
    };
  }, [paperId]);

  useEffect(() => load(), [load, dataVersion]);

  const close = (
    <button
      type="button"
      className="pl-icon-button pl-preview-close"
      aria-label="收起预览"
      title="收起预览"
      onClick={() => setSelected(null)}
    >
      <Icon name="x" size={16} />
    </button>
  );

  if (state.kind === 'loading') {
    return (
      <aside className="pl-preview">
        <div className="pl-preview-head">
          <span className="pl-preview-name" />
          {close}
        </div>
        <p className="pl-preview-loading" role="status">
          加载中…
        </p>
      </aside>
    );
  }

  if (state.kind === 'failed') {
    return (
      <aside className="pl-preview">
        <div className="pl-preview-head">
          <span className="pl-preview-name" />
          {close}
        </div>
        <div className="pl-preview-failed" role="alert">
          <strong>预览加载失败</strong>
          <p>{state.message}</p>
          <button type="button" className="vm-button" onClick={() => load()}>
            重新加载
          </button>
        </div>
      </aside>
    );
  }

  const { paper } = state;
  const download = async () => {
    if (downloading) return;
    setDownloading(true);
    showDownloadError(null);
    try {
      await downloadPaperPdf(paper);
    } catch (failure) {
      if (!isAbortError(failure)) showDownloadError(messageOf(failure, '下载失败'));
    } finally {
      setDownloading(false);
    }
  };
  return (
    <aside className="pl-preview">
      <div className="pl-preview-head">
        <Icon name="file" size={16} className="pl-file-icon" />
        <span className="pl-preview-name paper-name" title={paper.filename} data-no-localize="">
          {paper.filename}
        </span>
        <button type="button" className="vm-button pl-preview-download" disabled={downloading} onClick={() => void download()}>
          <Icon name="download" size={15} />
          <span>下载 PDF</span>
        </button>
        {close}
      </div>
      {downloadError !== null && (
        <p className="pl-preview-error" role="alert">
          {downloadError}
        </p>
      )}
      <Suspense
        fallback={
          <p className="pl-preview-loading" role="status">
            正在加载 PDF…
          </p>
        }
      >
        <EmbeddedReader key={paper.id} paper={paper} embedded />
      </Suspense>
    </aside>
  );
}
