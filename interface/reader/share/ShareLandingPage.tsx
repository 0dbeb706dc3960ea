// "/share/:publicId" in a browser: checks the link with the service and hands over to the desktop
// client through the share deep link. The secret travels in the address's fragment; it is kept in this
// tab's session storage and, outside WeChat, cleared from the address bar at once.

import { useCallback, useEffect, useRef, useState } from 'react';
import { Link, useNavigate, useParams } from 'react-router';
import { api } from '../../foundation/api';
import { shareDeepLink } from '../../foundation/deepLink/shareLink';
import { readSession, storageKeyTemplates, writeSession } from '../../foundation/storage';
import { SiteLayout } from '../../website/SiteLayout';
import { downloadsAfterShare, handOver } from './handOver';
import { isShareSecret, shareFailureMessage } from './paperShare';
import './share.css';

type LandingState =
  | { kind: 'verifying' }
  | { kind: 'launched'; filename: string }
  | { kind: 'error'; message: string }
  | { kind: 'incomplete' };

export const isWeChat = (userAgent: string): boolean => /micromessenger/i.test(userAgent);

/** The secret from the fragment's `k`, else the one kept for this share in this tab, else null. */
export function shareSecretFor(publicId: string, hash: string): string | null {
  const fromLink = new URLSearchParams(hash.replace(/^#/, '')).get('k');
  if (fromLink !== null && isShareSecret(fromLink)) return fromLink;
  if (publicId === '') return null;
  const kept = readSession(storageKeyTemplates.shareSecret(publicId));
  return kept !== null && isShareSecret(kept) ? kept : null;
}

export function ShareLandingPage() {
  const { publicId = '' } = useParams();
  const navigate = useNavigate();
  const wechat = isWeChat(navigator.userAgent);
  const secret = useRef<string | null | undefined>(undefined);
  if (secret.current === undefined) secret.current = shareSecretFor(publicId, window.location.hash);
  const [state, setState] = useState<LandingState>(() =>
    publicId === '' || secret.current === null ? { kind: 'incomplete' } : { kind: 'verifying' },
  );
  const [handedOver, setHandedOver] = useState<string | null>(null);
  const cancelHandOver = useRef<(() => void) | null>(null);
  const attempt = useRef(0);

  useEffect(() => {
    const known = secret.current;
    if (publicId === '' || known === null || known === undefined) return;
    writeSession(storageKeyTemplates.shareSecret(publicId), known);
    if (!wechat && window.location.hash !== '') {
      window.history.replaceState(window.history.state, '', window.location.pathname + window.location.search);
    }
  }, [publicId, wechat]);

  const launch = useCallback(
    async (thenHandOver: boolean) => {
      const known = secret.current;
      if (publicId === '' || known === null || known === undefined) return;
      const number = ++attempt.current;
      setState({ kind: 'verifying' });
      try {
        const answer = (await api.launchPublicShare(publicId, known)) as { launch_code?: unknown; filename?: unknown };
        if (number !== attempt.current) return;
        if (typeof answer?.launch_code !== 'string') throw new Error('无法打开分享链接');
        setState({ kind: 'launched', filename: typeof answer.filename === 'string' ? answer.filename : '' });
        if (!thenHandOver || wechat) return;
        const link = shareDeepLink(publicId, answer.launch_code);
        cancelHandOver.current?.();
        setHandedOver(link);
        cancelHandOver.current = handOver(link, {
          goTo: (url) => window.location.assign(url),
          fallback: () => navigate(downloadsAfterShare(publicId)),
          target: window,
        });
      } catch (failure) {
        if (number === attempt.current) setState({ kind: 'error', message: shareFailureMessage(failure) });
      }
    },
    [publicId, wechat, navigate],
  );

  useEffect(() => {
    void launch(true);
    return () => {
      attempt.current += 1;
      cancelHandOver.current?.();
    };
  }, [launch]);

  const downloads = downloadsAfterShare(publicId);
  return (
    <SiteLayout title="打开分享文献 - Vellumora" noIndex>
      <section className="home-card share-landing-card" data-testid="share-landing" data-handover={handedOver ?? undefined}>
        <p className="eyebrow">安全分享</p>
        {state.kind === 'verifying' && (
          <>
            <div className="share-progress" role="progressbar" aria-label="正在验证分享链接…" />
            <h1>正在验证分享链接…</h1>
            <p>链接验证通过后，将尝试唤起桌面版。</p>
          </>
        )}
        {state.kind === 'launched' && (
          <>
            {!wechat && <div className="share-progress" role="progressbar" aria-label="正在打开 Vellumora…" />}
            <h1>{wechat ? '请在浏览器中打开' : '正在打开 Vellumora…'}</h1>
            <p data-no-localize>{state.filename}</p>
            {wechat && (
              <div className="notice-banner" role="note">
                <p>微信内无法直接唤起桌面应用</p>
                <p>请点右上角“…”，选择“在浏览器打开”。</p>
              </div>
            )}
            <p className="card-actions">
              {!wechat && (
                <button type="button" className="btn btn-primary" onClick={() => void launch(true)}>
                  立即打开桌面版
                </button>
              )}
              <Link to={downloads} className="btn">
                {wechat ? '下载 Vellumora' : '还没安装？'}
              </Link>
            </p>
          </>
        )}
        {state.kind === 'incomplete' && (
          <>
            <h1>无法打开这篇文献</h1>
            <p role="alert">分享链接不完整，请向发送者重新获取</p>
            <p className="card-actions">
              <Link to={downloads} className="btn">
                下载 Vellumora
              </Link>
            </p>
          </>
        )}
        {state.kind === 'error' && (
          <>
            <h1>无法打开这篇文献</h1>
            <p role="alert">{state.message}</p>
            <p className="card-actions">
              <button type="button" className="btn btn-primary" onClick={() => void launch(false)}>
                重试
              </button>
              <Link to={downloads} className="btn">
                下载 Vellumora
              </Link>
            </p>
          </>
        )}
        <p className="share-note">
          {wechat
            ? '分享密钥保留在链接片段中，使用外部浏览器打开后会自动清除。'
            : '分享密钥已从地址栏清除。文件仅在 Vellumora 内只读打开。'}
        </p>
      </section>
    </SiteLayout>
  );
}
