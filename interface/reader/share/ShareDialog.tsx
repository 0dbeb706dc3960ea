// The share dialog: choose the PDF variant, make a link that opens the paper in the desktop client,
// copy it, show it as a QR code, hand it to the system share sheet, and revoke older links.

import { useEffect, useRef, useState } from 'react';
import { api, serviceOrigin } from '../../foundation/api';
import { Dialog } from '../../foundation/widgets/Dialog';
import { Icon } from '../../foundation/widgets/Icon';
import { messageOf } from '../../library/feedback';
import { downloadPaperExport } from '../files';
import {
  isActiveShare,
  localDateTime,
  parsePaperShare,
  parsePaperShares,
  type PaperShare,
  type ShareVariant,
  shareLinkOf,
  variantLabel,
} from './paperShare';
import { QrCodeImage } from './QrCodeImage';
import './share.css';

export interface ShareDialogProps {
  paper: { id: number; filename: string };
  onClose: () => void;
}

interface ShownLink {
  url: string;
  shareId: number;
  expiresAt: string | null;
}

type Busy = 'download' | 'create' | 'system' | null;

const variants: Array<{ value: ShareVariant; note: string }> = [
  { value: 'original', note: '不包含你在 Vellumora 中添加的笔记' },
  { value: 'annotated', note: '冻结当前高亮、划线和批注，生成只读副本' },
];

async function copyToClipboard(text: string): Promise<void> {
  if (navigator.clipboard?.writeText !== undefined) {
    await navigator.clipboard.writeText(text);
    return;
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  document.body.appendChild(field);
  field.select();
  const copied = document.execCommand('copy');
  field.remove();
  if (!copied) throw new Error('copy refused');
}

export function ShareDialog({ paper, onClose }: ShareDialogProps) {
  const [variant, setVariant] = useState<ShareVariant>('original');
  const [shares, setShares] = useState<PaperShare[] | null>(null);
  const [link, setLink] = useState<ShownLink | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [revoking, setRevoking] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [qrShown, setQrShown] = useState(false);
  const creation = useRef(0);
  const open = useRef(true);

  useEffect(() => {
    open.current = true;
    let current = true;
    api.listPaperShares(paper.id).then(
      (listed) => current && setShares(parsePaperShares(listed)),
      () => {
        if (!current) return;
        setShares([]);
        setError('暂时无法读取已有分享，可稍后重试');
      },
    );
    return () => {
      current = false;
      open.current = false;
      creation.current += 1; // a creation still under way is abandoned, and revoked when it lands
    };
  }, [paper.id]);

  useEffect(() => {
    if (!copied) return undefined;
    const timer = setTimeout(() => setCopied(false), 1800);
    return () => clearTimeout(timer);
  }, [copied]);

  const chooseVariant = (next: ShareVariant) => {
    if (next === variant) return;
    creation.current += 1;
    setVariant(next);
    setLink(null);
    setQrShown(false);
    if (busy === 'create') setBusy(null);
  };

  const create = async () => {
    const number = ++creation.current;
    setBusy('create');
    setError(null);
    try {
      const made = parsePaperShare(await api.createPaperShare(paper.id, variant, 7));
      if (number !== creation.current) {
        if (made !== null) void api.deletePaperShare(made.id).catch(() => undefined);
        return;
      }
      if (made === null || made.share_secret === undefined) throw new Error('生成分享链接失败');
      const { share_secret: secret, ...kept } = made;
      setLink({ url: shareLinkOf(serviceOrigin(), made.public_id, secret), shareId: made.id, expiresAt: made.expires_at });
      setQrShown(false);
      setShares((list) => [kept, ...(list ?? []).filter((share) => share.id !== made.id)]);
    } catch (failure) {
      if (number === creation.current) setError(messageOf(failure, '生成分享链接失败'));
    } finally {
      if (number === creation.current) setBusy(null);
    }
  };

  const download = async () => {
    setBusy('download');
    setError(null);
    try {
      await downloadPaperExport(paper, variant);
    } catch (failure) {
      if (open.current) setError(messageOf(failure, 'PDF 下载失败'));
    } finally {
      if (open.current) setBusy(null);
    }
  };

  const revoke = async (share: PaperShare) => {
    setRevoking(share.id);
    setError(null);
    try {
      await api.deletePaperShare(share.id);
      if (!open.current) return;
      const now = new Date().toISOString();
      setShares((list) => (list ?? []).map((item) => (item.id === share.id ? { ...item, revoked_at: now } : item)));
      setLink((shown) => (shown?.shareId === share.id ? null : shown));
    } catch (failure) {
      if (open.current) setError(messageOf(failure, '撤销分享失败'));
    } finally {
      if (open.current) setRevoking(null);
    }
  };

  const copy = async () => {
    if (link === null) return;
    try {
      await copyToClipboard(link.url);
      setCopied(true);
    } catch {
      setError('复制失败，请手动选中链接');
    }
  };

  const systemShare = async () => {
    if (link === null) return;
    setBusy('system');
    try {
      await navigator.share({ title: paper.filename, text: '用 Vellumora 打开这篇文献', url: link.url });
    } catch (failure) {
      if (!(failure instanceof DOMException && failure.name === 'AbortError') && open.current) {
        setError('系统分享未完成，可改用复制链接');
      }
    } finally {
      if (open.current) setBusy(null);
    }
  };

  const locked = busy !== null;
  const active = shares?.filter((share) => isActiveShare(share)) ?? [];
  const canShare = typeof navigator.share === 'function';

  return (
    <Dialog title="分享文献" description={<span data-no-localize>{paper.filename}</span>} busy={busy === 'create'} onDismiss={onClose} className="share-dialog">
      <fieldset className="share-variants" disabled={locked}>
        <legend>选择 PDF 版本</legend>
        {variants.map((option) => (
          <label key={option.value} className="share-variant">
            <input
              type="radio"
              name="share-variant"
              value={option.value}
              checked={variant === option.value}
              onChange={() => chooseVariant(option.value)}
            />
            <span className="share-variant-label">{variantLabel(option.value)}</span>
            <span className="share-variant-note">{option.note}</span>
          </label>
        ))}
      </fieldset>

      <div className="share-actions">
        <button type="button" className="btn" disabled={locked} onClick={() => void download()}>
          <Icon name="download" size={14} /> PDF 下载
        </button>
        <button type="button" className="btn btn-primary" disabled={locked} onClick={() => void create()}>
          <Icon name="share" size={14} /> {link === null ? '生成微信分享链接' : '再生成一个链接'}
        </button>
      </div>

      {link !== null && (
        <div className="share-link">
          <label>
            分享链接
            <input type="text" readOnly value={link.url} onFocus={(event) => event.currentTarget.select()} />
          </label>
          <div className="share-actions">
            <button type="button" className="btn" onClick={() => void copy()}>
              <Icon name="copy" size={14} /> {copied ? '已复制' : '复制链接'}
            </button>
            <button type="button" className="btn" aria-expanded={qrShown} onClick={() => setQrShown((shown) => !shown)}>
              <Icon name="qrCode" size={14} /> {qrShown ? '收起二维码' : '显示二维码'}
            </button>
            {canShare && (
              <button type="button" className="btn" disabled={locked} onClick={() => void systemShare()}>
                系统分享
              </button>
            )}
          </div>
          {qrShown && (
            <div className="share-qr-box">
              <QrCodeImage text={link.url} />
              <p className="share-note">可用微信扫一扫。二维码在本机生成，不会把密钥发送给第三方服务。</p>
            </div>
          )}
          <p className="share-note">
            {link.expiresAt !== null
              ? `链接 7 天内有效，到期时间：${localDateTime(link.expiresAt)}。收件人需安装 Vellumora 桌面版打开。`
              : '链接 7 天内有效。收件人需安装 Vellumora 桌面版打开。'}
          </p>
        </div>
      )}

      {error !== null && (
        <p className="share-error" role="alert">
          {error}
        </p>
      )}

      <section className="share-existing" aria-label="已有有效分享">
        <h3>
          已有有效分享 <span className="share-count">{shares === null ? '读取中…' : `${active.length} 个`}</span>
        </h3>
        <ul>
          {active.map((share) => (
            <li key={share.id}>
              <span>{variantLabel(share.variant)}</span>
              <span>{`有效至 ${localDateTime(share.expires_at)}`}</span>
              <button
                type="button"
                className="btn btn-small"
                disabled={locked || revoking !== null}
                onClick={() => void revoke(share)}
              >
                撤销
              </button>
            </li>
          ))}
        </ul>
        <p className="share-note">出于安全原因，旧链接的密钥不会再次显示；不再使用时可在这里撤销。</p>
      </section>

      <div className="share-footer">
        <button type="button" className="btn" disabled={busy === 'create'} onClick={onClose}>
          关闭
        </button>
      </div>
    </Dialog>
  );
}
