// A public share of a paper as the service gives it, the link made from it, and the texts of the
// public share steps' failures.

import { ApiError } from '../../foundation/api';

export type ShareVariant = 'original' | 'annotated';

export interface PaperShare {
  id: number;
  public_id: string;
  /** Given only when the share is created; never shown again. */
  share_secret?: string;
  variant: ShareVariant;
  expires_at: string;
  revoked_at: string | null;
}

const alphabet = /^[A-Za-z0-9_-]+$/;
export const isShareSecret = (text: string): boolean => text.length >= 20 && text.length <= 256 && alphabet.test(text);

/** The share as the service sent it, or null when it does not have the shape of one. */
export function parsePaperShare(value: unknown): PaperShare | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.id !== 'number' || typeof v.public_id !== 'string' || typeof v.expires_at !== 'string') return null;
  if (v.variant !== 'original' && v.variant !== 'annotated') return null;
  const share: PaperShare = {
    id: v.id,
    public_id: v.public_id,
    variant: v.variant,
    expires_at: v.expires_at,
    revoked_at: typeof v.revoked_at === 'string' ? v.revoked_at : null,
  };
  if (typeof v.share_secret === 'string') share.share_secret = v.share_secret;
  return share;
}

export const parsePaperShares = (value: unknown): PaperShare[] =>
  Array.isArray(value) ? value.map(parsePaperShare).filter((share): share is PaperShare => share !== null) : [];

/** Not revoked and not yet expired at `now`. */
export function isActiveShare(share: PaperShare, now = Date.now()): boolean {
  return share.revoked_at === null && Date.parse(share.expires_at) > now;
}

/** "<origin>/share/<public id>#k=<secret>", both values encoded, the origin without a trailing slash. */
export function shareLinkOf(origin: string, publicId: string, secret: string): string {
  return `${origin.replace(/\/+$/, '')}/share/${encodeURIComponent(publicId)}#k=${encodeURIComponent(secret)}`;
}

export const variantLabel = (variant: ShareVariant): string => (variant === 'annotated' ? '带笔记 PDF' : '原文 PDF');

/** A time stamp in the device's time zone, or the text itself when it is not one. */
export function localDateTime(iso: string): string {
  const time = Date.parse(iso);
  return Number.isNaN(time) ? iso : new Date(time).toLocaleString('zh-CN', { hour12: false });
}

/** The message of a failed public share step or shared-file read, by status. */
export function shareFailureMessage(error: unknown): string {
  if (error instanceof ApiError) {
    if (error.status === 404) return '分享链接不存在或已被撤销';
    if (error.status === 410) return '分享链接已过期';
    if (error.status === 429) return '打开次数过多，请稍后再试';
  }
  if (error instanceof Error && error.message.trim() !== '') return error.message;
  return '无法打开分享链接';
}
