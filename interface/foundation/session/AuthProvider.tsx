// The session every screen reads: who is signed in, whether the start-up check still runs, and the
// actions that sign in, register, renew the user record and sign out.

import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react';
import type { User } from '../api/accountTypes';
import { api } from '../api/client';
import { forgetLists } from '../api/listRequest';
import {
  clearStoredSession,
  currentAccessToken,
  storeAccessToken,
  storedRefreshToken,
  storeRefreshToken,
} from './tokenStore';

export interface AuthState {
  /** The signed-in user, or null. */
  user: User | null;
  /** True until the start-up check has finished. */
  loading: boolean;
  /** Signs in and loads the user. Failures reach the caller with the service's message. */
  login: (email: string, password: string) => Promise<void>;
  /** Creates the account, then signs in with the same e-mail and password. */
  register: (email: string, password: string, fullName: string, code: string) => Promise<void>;
  /** Ends the session here and, as far as it can, on the service. Never fails. */
  logout: () => Promise<void>;
  /** Reads the user record again. */
  refresh: () => Promise<void>;
  /** Merges changed members (such as the avatar) into the signed-in user; nothing when signed out. */
  applyAvatarState: (changes: Partial<User>) => void;
}

const AuthContext = createContext<AuthState | null>(null);

export function AuthProvider({ children }: { children: ReactNode }) {
  const [user, setUser] = useState<User | null>(null);
  const [loading, setLoading] = useState(true);
  // Bumped by every sign-in and sign-out: a start-up check that finishes after one of them must not
  // overwrite (or clear) the session the user has just established.
  const generation = useRef(0);

  useEffect(() => {
    const started = generation.current;
    let abandoned = false;
    const stillCurrent = () => !abandoned && generation.current === started;
    void (async () => {
      try {
        if (currentAccessToken() === null) await api.resumeSession();
        if (currentAccessToken() !== null) {
          const found = await api.me();
          if (stillCurrent()) setUser(found);
        }
      } catch {
        if (stillCurrent()) clearStoredSession();
      } finally {
        if (!abandoned) setLoading(false);
      }
    })();
    return () => {
      abandoned = true;
    };
  }, []);

  const login = useCallback(async (email: string, password: string) => {
    generation.current += 1;
    const tokens = await api.login(email, password);
    storeAccessToken(tokens.access_token);
    if (tokens.refresh_token !== undefined) storeRefreshToken(tokens.refresh_token);
    setUser(await api.me());
  }, []);

  const register = useCallback(
    async (email: string, password: string, fullName: string, code: string) => {
      await api.register(email, password, fullName, code);
      await login(email, password);
    },
    [login],
  );

  const logout = useCallback(async () => {
    generation.current += 1;
    try {
      await api.logout(storedRefreshToken() ?? '');
    } catch {
      // The local session ends regardless; the service lets an unused token expire.
    }
    clearStoredSession();
    forgetLists();
    setUser(null);
  }, []);

  const refresh = useCallback(async () => {
    setUser(await api.me());
  }, []);

  const applyAvatarState = useCallback((changes: Partial<User>) => {
    setUser((current) => (current === null ? null : { ...current, ...changes }));
  }, []);

  const value = useMemo<AuthState>(
    () => ({ user, loading, login, register, logout, refresh, applyAvatarState }),
    [user, loading, login, register, logout, refresh, applyAvatarState],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

/** The session; only inside `AuthProvider`. */
export function useAuth(): AuthState {
  const state = useContext(AuthContext);
  if (state === null) throw new Error('useAuth must be used within AuthProvider');
  return state;
}
