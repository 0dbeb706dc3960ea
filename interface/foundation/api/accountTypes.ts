// Shapes of the session and account answers, and their checks. The service is a peer: what it sends
// is checked here before the session relies on it.

/** The signed-in user (body of GET /api/auth/me). */
export interface User {
  id: number;
  email: string;
  full_name: string;
  role: string;
  avatar_kind: string;
  avatar_key: string;
  preferred_model: string;
}

/** Answer of sign-in and of renewal. */
export interface TokenAnswer {
  access_token: string;
  refresh_token?: string;
}

/** Answer of GET /api/auth/register-options. */
export interface RegisterOptions {
  email_verification: boolean;
  password_reset: boolean;
}

/** Who signs in: the desktop host, a browser, or the Word add-in. */
export type ClientKind = 'desktop' | 'web' | 'word-addin';

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;
const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The token answer, or null when it carries no usable access token. */
export function parseTokenAnswer(body: unknown): TokenAnswer | null {
  if (!isRecord(body) || typeof body.access_token !== 'string' || body.access_token === '') return null;
  const answer: TokenAnswer = { access_token: body.access_token };
  if (typeof body.refresh_token === 'string' && body.refresh_token !== '') answer.refresh_token = body.refresh_token;
  return answer;
}

/**
 * The user, or null when the body has no integer id or no e-mail. Missing optional text members read
 * as empty (avatar kind "default"), so an older service still signs in.
 */
export function parseUser(body: unknown): User | null {
  if (!isRecord(body) || !Number.isSafeInteger(body.id) || typeof body.email !== 'string') return null;
  return {
    id: body.id as number,
    email: body.email,
    full_name: text(body.full_name),
    role: text(body.role),
    avatar_kind: text(body.avatar_kind) || 'default',
    avatar_key: text(body.avatar_key),
    preferred_model: text(body.preferred_model),
  };
}

/** The options; anything but `true` counts as off. */
export function parseRegisterOptions(body: unknown): RegisterOptions {
  const record = isRecord(body) ? body : {};
  return { email_verification: record.email_verification === true, password_reset: record.password_reset === true };
}
