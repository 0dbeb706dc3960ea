// Where the session's tokens live.
//
// Access token: session storage (it lives as long as the window or tab), with an in-memory copy for
// web views whose storage is disabled. Refresh token: local storage on the desktop, so a restart stays
// signed in; the website keeps none, the service holds its refresh credential in an HttpOnly cookie.
// The web's session hint ("1" after a token was stored, "0" after sign-out or a refused renewal) lets
// start-up skip a renewal that cannot succeed.

import { isDesktop } from '../platform';
import { readLocal, readSession, removeLocal, removeSession, storageKeys, writeLocal, writeSession } from '../storage';

let memoryAccessToken: string | null = null;

const present = (value: string | null | undefined): value is string => typeof value === 'string' && value !== '';

/** The access token to send now: the stored one, else the in-memory copy, else null. */
export function currentAccessToken(): string | null {
  const stored = readSession(storageKeys.accessToken);
  if (present(stored)) return stored;
  return memoryAccessToken;
}

/** Stores (or, with null or an empty text, removes) the access token. Always drops the legacy key. */
export function storeAccessToken(token: string | null): void {
  removeLocal(storageKeys.legacyToken);
  if (present(token)) {
    memoryAccessToken = token;
    writeSession(storageKeys.accessToken, token);
    if (!isDesktop()) writeLocal(storageKeys.sessionHint, '1');
  } else {
    memoryAccessToken = null;
    removeSession(storageKeys.accessToken);
  }
}

/** The desktop's stored refresh token; always null on the web. */
export function storedRefreshToken(): string | null {
  if (!isDesktop()) return null;
  const stored = readLocal(storageKeys.refreshToken);
  return present(stored) ? stored : null;
}

/** Stores or removes the desktop's refresh token; does nothing on the web. */
export function storeRefreshToken(token: string | null): void {
  if (!isDesktop()) return;
  if (present(token)) writeLocal(storageKeys.refreshToken, token);
  else removeLocal(storageKeys.refreshToken);
}

/** Forgets every stored token; on the web also records that no silent renewal is to be tried. */
export function clearStoredSession(): void {
  storeAccessToken(null);
  storeRefreshToken(null);
  if (!isDesktop()) writeLocal(storageKeys.sessionHint, '0');
}
