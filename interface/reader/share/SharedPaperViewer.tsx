// The desktop's read-only view of a shared paper, reached through a share deep link: redeems the launch
// code once, reads the file with the session token and shows every page with its text layer and the
// notes fixed into an annotated copy.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate, useParams, useSearchParams } from 'react-router';
import { isDesktop } from '../../foundation/platform';
import { saveBlobAs } from '../../foundation/api';
import { GridSpinner } from '../../foundation/widgets/GridSpinner';
import { Icon } from '../../foundation/widgets/Icon';
import type { PDFDocumentProxy } from '../engine';
import { shareFailureMessage } from './paperShare';
import { fetchSharedFile, hasRedeemed, redeemOnce, type RedeemedShare } from './redeemCache';
import { SharedPage } from './SharedPage';
import './share.css';

export const minZoom = 0.65;
export const maxZoom = 2.05;
export const startZoom = 1.15;
const clampZoom = (value: number) => Math.round(Math.min(maxZoom, Math.max(minZoom, value)) * 100) / 100;

type ViewState =
  | { kind: 'loading' }
  | { kind: 'open'; document: PDFDocumentProxy }
  | { kind: 'error'; message: string };

export function SharedPaperViewer() {
  const { publicId = '' } = useParams();
  const [search] = useSearchParams();
  const code = search.get('launch_code') ?? '';
  const navigate = useNavigate();
  const [share, setShare] = useState<RedeemedShare | null>(null);
  const [bytes, setBytes] = useState<Blob | null>(null);
  const [state, setState] = useState<ViewState>({ kind: 'loading' });
  const [zoom, setZoom] = useState(startZoom);
  const [attempt, setAttempt] = useState(0);
  const scroller = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const controller = new AbortController();
    let document: PDFDocumentProxy | null = null;
    setState({ kind: 'loading' });
    (async () => {
      const redeemed = await redeemOnce(publicId, code);
      if (controller.signal.aborted) return;
      setShare(redeemed);
      // Loaded alongside the bytes; its failure is reported by the await below, never left unhandled.
      const engineLoaded = import('../engine');
      engineLoaded.catch(() => undefined);
      const data = await fetchSharedFile(publicId, redeemed.sessionToken, controller.signal);
      if (controller.signal.aborted) return;
      setBytes(new Blob([data.slice(0)], { type: 'application/pdf' }));
      const engine = await engineLoaded;
      document = await engine.openPdfDocument(data).promise;
      if (controller.signal.aborted) {
        void document.destroy();
        return;
      }
      setState({ kind: 'open', document });
    })().catch((failure: unknown) => {
      if (!controller.signal.aborted) setState({ kind: 'error', message: shareFailureMessage(failure) });
    });
    return () => {
      controller.abort();
      if (document !== null) void document.destroy();
    };
  }, [publicId, code, attempt]);

  const close = useCallback(() => navigate(isDesktop() ? '/app' : '/downloads?from=share'), [navigate]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [close]);

  const title = share?.filename || '正在打开分享文献…';
  return (
    <div className="shared-viewer" data-testid="shared-viewer">
      <header className="shared-toolbar">
        <span className="shared-title" data-no-localize>
          {title}
        </span>
        {share !== null && <span className="shared-variant">{share.variant === 'annotated' ? '带笔记·只读' : '原文·只读'}</span>}
        <button type="button" className="rd-tool" aria-label="缩小 PDF" title="缩小 PDF" disabled={zoom <= minZoom} onClick={() => setZoom((z) => clampZoom(z - 0.1))}>
          −
        </button>
        <button type="button" className="rd-tool" title="重置缩放" onClick={() => setZoom(startZoom)}>
          {`${Math.round(zoom * 100)}%`}
        </button>
        <button type="button" className="rd-tool" aria-label="放大 PDF" title="放大 PDF" disabled={zoom >= maxZoom} onClick={() => setZoom((z) => clampZoom(z + 0.1))}>
          +
        </button>
        <button
          type="button"
          className="rd-tool"
          aria-label="下载 PDF"
          title="下载 PDF"
          disabled={bytes === null}
          onClick={() => bytes !== null && saveBlobAs(bytes, share?.filename || 'shared-paper.pdf')}
        >
          <Icon name="download" size={14} />
          <span>下载</span>
        </button>
        <button type="button" className="rd-icon-button" aria-label="关闭" title="关闭" onClick={close}>
          <Icon name="x" size={16} />
        </button>
      </header>
      {state.kind === 'error' && (
        <div className="shared-status">
          <h1>无法打开这篇分享文献</h1>
          <p role="alert">{state.message}</p>
          <p className="card-actions">
            {hasRedeemed(publicId, code) && (
              <button type="button" className="btn btn-primary" onClick={() => setAttempt((n) => n + 1)}>
                重试加载
              </button>
            )}
            {isDesktop() ? (
              <button type="button" className="btn" onClick={() => navigate('/app')}>
                返回工作台
              </button>
            ) : (
              <button type="button" className="btn" onClick={() => navigate('/downloads?from=share')}>
                前往下载页
              </button>
            )}
          </p>
        </div>
      )}
      {state.kind === 'loading' && (
        <div className="shared-status">
          <GridSpinner label="正在安全加载 PDF…" showLabel />
        </div>
      )}
      {state.kind === 'open' && (
        <div className="shared-pages" ref={scroller} role="region" aria-label="只读 PDF 预览">
          {Array.from({ length: state.document.numPages }, (_, i) => (
            <SharedPage key={i + 1} document={state.document} pageNumber={i + 1} zoom={zoom} scroller={scroller} />
          ))}
        </div>
      )}
    </div>
  );
}
