// What the desktop viewer keeps of a redeem, by (public id, launch code): a launch code is used once,
// so a retry, a reload of the view or a second mount reuses the answer instead of redeeming again.

import { api } from '../../foundation/api';
import { apiBase } from '../../foundation/api/base';
import { ApiError } from '../../foundation/api/errors';
import { failureMessage, requestFailedMessage } from '../../foundation/api/errors';
import { serviceFetch } from '../../foundation/platform';
import type { ShareVariant } from './paperShare';

export interface RedeemedShare {
  sessionToken: string;
  filename: string;
  variant: ShareVariant;
}

const held = new Map<string, Promise<RedeemedShare>>();
const keyOf = (publicId: string, code: string) => `${publicId}\n${code}`;

/** The redeem result held for the key, if any has arrived. */
export const hasRedeemed = (publicId: string, code: string): boolean => held.has(keyOf(publicId, code));

/** Redeems once per key; a failed redeem is forgotten (the service has used the code up anyway). */
export function redeemOnce(publicId: string, code: string): Promise<RedeemedShare> {
  const key = keyOf(publicId, code);
  const kept = held.get(key);
  if (kept !== undefined) return kept;
  const pending = api.redeemPublicShare(publicId, code).then((answer) => {
    const a = (answer ?? {}) as Record<string, unknown>;
    if (typeof a.session_token !== 'string') throw new Error('无法打开分享链接');
    return {
      sessionToken: a.session_token,
      filename: typeof a.filename === 'string' ? a.filename : '',
      variant: a.variant === 'annotated' ? 'annotated' : 'original',
    } satisfies RedeemedShare;
  });
  held.set(key, pending);
  pending.catch(() => held.delete(key));
  return pending;
}

/** The shared PDF's bytes, read with the session token and no caching. */
export async function fetchSharedFile(publicId: string, sessionToken: string, signal?: AbortSignal): Promise<ArrayBuffer> {
  const base = apiBase();
  const response = await serviceFetch(`${base}/api/public/shares/${encodeURIComponent(publicId)}/file`, {
    headers: { Authorization: `Bearer ${sessionToken}` },
    cache: 'no-store',
    signal,
  });
  if (!response.ok) {
    throw new ApiError(response.status, await failureMessage(response, requestFailedMessage(response.status)));
  }
  return response.arrayBuffer();
}
