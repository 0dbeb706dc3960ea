// Keeps the address bar and the workspace state in step: a change of state writes its address, a change
// of address made from outside (back, forward, a link) is handed to the workspace to act on.
import { useCallback, useEffect, useRef } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { type AddressTarget, isPaperAddress, parseAddress, trimTrailingSlashes } from './addresses';

export interface AddressSyncOptions {
  /** False until the workspace has loaded, and while its error screen shows. */
  active: boolean;
  /** The address of the current state. */
  stateAddress: string;
  /** An address the workspace did not write itself; the workspace acts on it or calls `restoreAddress`. */
  onExternalChange: (target: AddressTarget | null) => void;
}

/**
 * Whether writing `next` replaces the history entry: the first address written, a paper following a
 * paper, and an address that corrects one the workspace did not write all replace; the rest push.
 */
export function replacesEntry(lastSynced: string | null, current: string, next: string): boolean {
  if (lastSynced === null || current !== lastSynced) return true;
  return isPaperAddress(current) && isPaperAddress(next);
}

export function useAddressSync({ active, stateAddress, onExternalChange }: AddressSyncOptions) {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const path = trimTrailingSlashes(pathname);
  const lastSynced = useRef<string | null>(null);
  const lastSeen = useRef<string | null>(null);
  const onExternalRef = useRef(onExternalChange);
  onExternalRef.current = onExternalChange;
  const stateRef = useRef(stateAddress);
  stateRef.current = stateAddress;
  const pathRef = useRef(path);
  pathRef.current = path;

  useEffect(() => {
    if (!active) {
      lastSeen.current = path;
      return;
    }
    const moved = path !== lastSeen.current;
    lastSeen.current = path;
    if (moved && lastSynced.current !== null && path !== lastSynced.current) {
      // The workspace answers with a change of state (written below on the next pass) or a restore.
      onExternalRef.current(parseAddress(path));
      return;
    }
    if (stateAddress !== path) {
      navigate(stateAddress, { replace: replacesEntry(lastSynced.current, path, stateAddress) });
    }
    lastSynced.current = stateAddress;
  }, [active, path, stateAddress, navigate]);

  /** Puts the state's address back (replacing the entry) when the address bar shows something else. */
  const restoreAddress = useCallback(() => {
    if (pathRef.current !== stateRef.current) navigate(stateRef.current, { replace: true });
  }, [navigate]);

  /** The address bar's path now (trailing slashes dropped). */
  const currentPath = useCallback(() => pathRef.current, []);

  return { restoreAddress, currentPath };
}
