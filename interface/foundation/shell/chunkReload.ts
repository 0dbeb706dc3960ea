// Recovery from a code chunk that fails to load. After a new deployment the chunk names an open page
// knows may be gone; one reload fetches the new entry document and with it the new names. A deployment
// that is broken for good must not make the page reload in a loop, so a window reloads at most once per
// ten seconds: a second failure within that time takes its ordinary course (the route's error page).

import { readChunkReloadAt, storageKeys } from '../storage';

/** Shortest time between two forced reloads of one window. */
export const chunkReloadIntervalMs = 10_000;

/** The session store as this guard needs it; both calls may throw (storage disabled or full). */
export interface ReloadStore {
  getItem: (key: string) => string | null;
  setItem: (key: string, value: string) => void;
}

/**
 * Decides whether a failed chunk load reloads the page, and records the reload when it does. False when
 * the last reload is less than ten seconds ago, and when the store cannot be read or written: without a
 * record of its reloads a window could not stop a loop.
 */
export function claimChunkReload(store: ReloadStore, now: number): boolean {
  try {
    const last = readChunkReloadAt(store.getItem(storageKeys.chunkReloadAt));
    if (now - last < chunkReloadIntervalMs) return false;
    store.setItem(storageKeys.chunkReloadAt, String(now));
    return true;
  } catch {
    return false;
  }
}

/** What the guard touches of the window; a test passes its own. */
export interface ReloadTarget {
  sessionStore: () => ReloadStore;
  reload: () => void;
  now: () => number;
}

const browserTarget: ReloadTarget = {
  // Reading the property itself throws where storage is disabled; claimChunkReload catches that.
  sessionStore: () => globalThis.sessionStorage,
  reload: () => globalThis.location.reload(),
  now: () => Date.now(),
};

let reloading = false;

/** Reloads the page when the guard allows it; true when a reload is under way (now or already). */
export function reloadForFailedChunk(target: ReloadTarget = browserTarget): boolean {
  if (reloading) return true;
  let store: ReloadStore;
  try {
    store = target.sessionStore();
  } catch {
    return false;
  }
  if (!claimChunkReload(store, target.now())) return false;
  reloading = true;
  target.reload();
  return true;
}

/** Forgets a reload under way; only tests, whose page never actually reloads, need this. */
export function resetChunkReloadForTests(): void {
  reloading = false;
}

/**
 * Wraps the loader of a lazily loaded route. A failure that the guard answers with a reload is
 * suppressed (the promise stays pending while the page goes away); any other failure passes on.
 */
export function guardChunkLoad<T>(load: () => Promise<T>, target: ReloadTarget = browserTarget): () => Promise<T> {
  return async () => {
    try {
      return await load();
    } catch (error) {
      if (reloadForFailedChunk(target)) return new Promise<T>(() => undefined);
      throw error;
    }
  };
}

let installed = false;

/**
 * Listens for the bundler's report of a chunk (or its style sheet) that failed to preload, which
 * arrives before the import itself fails. Installed once per page.
 */
export function installChunkReloadGuard(target: Window = window): void {
  if (installed) return;
  installed = true;
  target.addEventListener('vite:preloadError', (event) => {
    if (reloadForFailedChunk()) event.preventDefault();
  });
}
