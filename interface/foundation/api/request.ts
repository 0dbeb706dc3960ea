// The request helpers every service call goes through: bearer token, silent renewal of an expired
// access token, and the turning of failures into messages.

import { isDesktop, serviceFetch } from '../platform';
import {
  clearStoredSession,
  currentAccessToken,
  storeAccessToken,
  storedRefreshToken,
  storeRefreshToken,
} from '../session/tokenStore';
import { readLocal, readSessionHintAllowsRenewal, storageKeys } from '../storage';
import { parseTokenAnswer } from './accountTypes';
import { apiBase } from './base';
import {
  ApiError,
  failureMessage,
  isAbortError,
  requestFailedMessage,
  unreachableMessage,
  unreachableShortMessage,
} from './errors';

/** What a caller may set on a service request. */
export interface RequestOptions {
  method?: string;
  headers?: HeadersInit;
  body?: BodyInit | null;
  signal?: AbortSignal | null;
  cache?: RequestCache;
}

/** Message of a success whose JSON body cannot be parsed. */
export const unrecognisedAnswerMessage = '服务器返回了无法识别的结果';

/** On the web, the header the service requires on cookie-authenticated POSTs; nothing on the desktop. */
export function csrfHeader(): Record<string, string> {
  return isDesktop() ? {} : { 'X-CSRF-Protection': '1' };
}

/** Options for a JSON POST of `value` (with the web's CSRF header). */
export function jsonPost(value: unknown): RequestOptions {
  return {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...csrfHeader() },
    body: JSON.stringify(value),
  };
}

/** Options for a JSON request without the CSRF header (PATCH, PUT, and the billing and AI POSTs). */
export function jsonBody(method: string, value: unknown): RequestOptions {
  return { method, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) };
}

/** Releases a response body nobody will read (the desktop host holds it until then). */
export function discardBody(response: Response): void {
  response.body?.cancel().catch(() => undefined);
}

// ---------------------------------------------------------------------------------------------------
// Renewal

let renewal: Promise<boolean> | null = null;

/** The Web Locks name that every tab of this site renews under. */
export const renewalLockName = 'vmr.renewal';

/**
 * Runs `work` while holding the renewal lock that all tabs of the site share, where the browser has
 * Web Locks. Tabs share one refresh cookie: two renewing at once would present the same token twice.
 * The desktop has one window and no such lock.
 */
async function oneTabAtATime(work: () => Promise<boolean>): Promise<boolean> {
  const locks: LockManager | undefined = typeof navigator === 'undefined' ? undefined : navigator.locks;
  if (isDesktop() || locks === undefined) return work();
  return await locks.request(renewalLockName, work);
}

/**
 * Obtains a new access token with the stored refresh credential. Single-flight: while an attempt is in
 * flight every caller shares it; the slot empties when it settles. On the web the attempt also waits
 * for renewals of other tabs to finish first. Gives true when a token was stored. A refusal by the
 * service clears the stored session; a failure to reach it leaves everything as it was.
 */
export function refreshSession(): Promise<boolean> {
  renewal ??= oneTabAtATime(attemptRenewal).finally(() => {
    renewal = null;
  });
  return renewal;
}

async function attemptRenewal(): Promise<boolean> {
  const desktop = isDesktop();
  const refreshToken = storedRefreshToken();
  if (desktop && refreshToken === null) return false;
  if (!desktop && !readSessionHintAllowsRenewal(readLocal(storageKeys.sessionHint))) return false;
  try {
    const response = await serviceFetch(`${apiBase()}/api/auth/refresh`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...csrfHeader() },
      body: JSON.stringify({ refresh_token: refreshToken ?? '' }),
    });
    if (!response.ok) {
      discardBody(response);
      clearStoredSession();
      return false;
    }
    const answer = parseTokenAnswer(await response.json());
    if (answer === null) return false;
    storeAccessToken(answer.access_token);
    if (answer.refresh_token !== undefined) storeRefreshToken(answer.refresh_token);
    return true;
  } catch {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------------
// Sending

/** Paths whose 401 means "wrong credentials", never "expired token": no renewal follows them. */
const noRenewalPrefixes = ['/api/auth/login', '/api/auth/refresh'];

export const renewsOn401 = (path: string) => !noRenewalPrefixes.some((prefix) => path.startsWith(prefix));

export interface Sent {
  response: Response;
  base: string;
}

/**
 * Sends one request with the current bearer token. A failure to send becomes the long connection
 * message (a cancellation passes unchanged). A 401 with `renew` set is answered by one shared renewal
 * and, when it succeeds, one repetition with the new token; its answer is final.
 */
export async function sendAuthenticated(path: string, options: RequestOptions, renew: boolean): Promise<Sent> {
  const base = apiBase();
  const headers = new Headers(options.headers);
  const token = currentAccessToken();
  if (token !== null) headers.set('Authorization', `Bearer ${token}`);
  let response: Response;
  try {
    response = await serviceFetch(base + path, { ...options, headers });
  } catch (error) {
    if (isAbortError(error)) throw error;
    throw new Error(unreachableMessage(base));
  }
  if (response.status === 401 && renew && (await refreshSession())) {
    discardBody(response);
    return sendAuthenticated(path, options, false);
  }
  return { response, base };
}

async function readJson<T>(response: Response, base: string): Promise<T> {
  let text: string;
  try {
    text = await response.text();
  } catch (error) {
    if (isAbortError(error)) throw error;
    throw new Error(unreachableMessage(base));
  }
  try {
    return JSON.parse(text) as T;
  } catch {
    throw new Error(unrecognisedAnswerMessage);
  }
}

/**
 * The workhorse of every service call. Sends with the bearer token; on a 401 (except from sign-in and
 * renewal, and unless `retry` is off) renews once and repeats once. Gives the parsed body when the
 * answer is JSON, undefined for 204 and for any other content type. A non-success status raises
 * `ApiError` with the service's `detail` or "请求失败 ({status})".
 *
 * The type parameter names the expected answer; it is not checked here.
 */
export async function apiRequest<T = unknown>(
  path: string,
  options: RequestOptions = {},
  retry = true,
): Promise<T | undefined> {
  const { response, base } = await sendAuthenticated(path, options, retry && renewsOn401(path));
  if (!response.ok) {
    throw new ApiError(response.status, await failureMessage(response, requestFailedMessage(response.status)));
  }
  if (response.status === 204) return undefined;
  const type = (response.headers.get('content-type') ?? '').toLowerCase();
  if (!type.includes('application/json')) {
    discardBody(response);
    return undefined;
  }
  return readJson<T>(response, base);
}

/**
 * A request without any Authorization header and without renewal (public share calls). A failure to
 * send gives "无法连接服务器：{base}". Non-success raises `ApiError` as `apiRequest` does; 204 gives
 * undefined; any other success gives the parsed body.
 */
export async function publicRequest<T = unknown>(path: string, options: RequestOptions = {}): Promise<T | undefined> {
  const base = apiBase();
  const headers = new Headers(options.headers);
  headers.delete('Authorization');
  let response: Response;
  try {
    response = await serviceFetch(base + path, { ...options, headers });
  } catch (error) {
    if (isAbortError(error)) throw error;
    throw new Error(unreachableShortMessage(base));
  }
  if (!response.ok) {
    throw new ApiError(response.status, await failureMessage(response, requestFailedMessage(response.status)));
  }
  if (response.status === 204) return undefined;
  return readJson<T>(response, base);
}

/**
 * Like `apiRequest` (renewal on every path), but gives the body as binary data. A non-success status
 * raises a plain error whose message is the service's `detail` or "请求失败 ({status})".
 */
export async function apiBlob(path: string, options: RequestOptions = {}, retry = true): Promise<Blob> {
  const { response, base } = await sendAuthenticated(path, options, retry);
  if (!response.ok) {
    throw new Error(await failureMessage(response, requestFailedMessage(response.status)));
  }
  try {
    return await response.blob();
  } catch (error) {
    if (isAbortError(error)) throw error;
    throw new Error(unreachableMessage(base));
  }
}
