import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeHost } from '../platform/testing/fakeHost';
import { storageKeys } from '../storage';
import {
  clearStoredSession,
  currentAccessToken,
  storeAccessToken,
  storedRefreshToken,
  storeRefreshToken,
} from './tokenStore';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  storeAccessToken(null);
});

afterEach(() => {
  delete (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
});

const stored = () => ({
  access: sessionStorage.getItem(storageKeys.accessToken),
  refresh: localStorage.getItem(storageKeys.refreshToken),
  hint: localStorage.getItem(storageKeys.sessionHint),
  legacy: localStorage.getItem(storageKeys.legacyToken),
});

describe('the token store on the web', () => {
  it('keeps the access token for the tab, never a refresh token, and records the session hint', () => {
    localStorage.setItem(storageKeys.legacyToken, 'old');
    storeAccessToken('a1');
    storeRefreshToken('r1');
    expect(stored()).toEqual({ access: 'a1', refresh: null, hint: '1', legacy: null });
    expect([currentAccessToken(), storedRefreshToken()]).toEqual(['a1', null]);

    clearStoredSession();
    expect(stored()).toEqual({ access: null, refresh: null, hint: '0', legacy: null });
    expect(currentAccessToken()).toBeNull();
  });

  it('falls back to the in-memory copy when session storage has lost the token', () => {
    storeAccessToken('a1');
    sessionStorage.clear();
    expect(currentAccessToken()).toBe('a1');
  });
});

describe('the token store on the desktop', () => {
  it('keeps the refresh token across restarts and uses no session hint', () => {
    installFakeHost();
    localStorage.setItem(storageKeys.legacyToken, 'old');
    storeAccessToken('a1');
    storeRefreshToken('r1');
    expect(stored()).toEqual({ access: 'a1', refresh: 'r1', hint: null, legacy: null });
    expect(storedRefreshToken()).toBe('r1');

    clearStoredSession();
    expect(stored()).toEqual({ access: null, refresh: null, hint: null, legacy: null });
  });
});
