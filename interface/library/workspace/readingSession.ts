// The reading session: which papers were open, and which was active, so that a reload of the window
// reopens them. Kept per user in session storage; papers opened from a dropped file (negative ids) are
// never written.
import {
  type ReaderSession,
  readReaderSession,
  readSession,
  removeSession,
  storageKeyTemplates,
  writeSession,
} from '../../foundation/storage';
import { isPositiveId } from '../records';
import type { OpenPaper, WorkspaceSelection } from './context';

type UserId = number | null | undefined;

const sessionKey = (userId: UserId): string | null =>
  isPositiveId(userId) ? storageKeyTemplates.readerSession(userId) : null;

/** The stored session of the user, or null when there is none or it is unusable. */
export function loadReadingSession(userId: UserId): ReaderSession | null {
  const key = sessionKey(userId);
  return key === null ? null : readReaderSession(readSession(key));
}

/**
 * The session to store for a selection and its tabs, normalised as a stored one is read (distinct
 * positive ids, the last 12, the active one always kept); null when no paper with a real id is selected.
 */
export function sessionToStore(selected: WorkspaceSelection, tabs: readonly OpenPaper[]): ReaderSession | null {
  if (selected?.kind !== 'paper' || !isPositiveId(selected.id)) return null;
  // The stored form's own reading rules do the normalising, so writing and reading can never disagree.
  return readReaderSession(
    JSON.stringify({ activePaperId: selected.id, openPaperIds: tabs.map((tab) => tab.id).filter(isPositiveId) }),
  );
}

/** Writes (or, with no paper selected, removes) the user's session. Storage failures are ignored. */
export function saveReadingSession(userId: UserId, selected: WorkspaceSelection, tabs: readonly OpenPaper[]): void {
  const key = sessionKey(userId);
  if (key === null) return;
  const session = sessionToStore(selected, tabs);
  if (session === null) removeSession(key);
  else writeSession(key, JSON.stringify(session));
}

export function forgetReadingSession(userId: UserId): void {
  const key = sessionKey(userId);
  if (key !== null) removeSession(key);
}
