// The workspace's addresses under "/app" and the state each one stands for. Pure: the router hands in
// the path, the workspace hands in its state.
import { isPositiveId } from '../records';
import type { WorkspaceSelection, WorkspaceView } from './context';

/** What an address asks for. "/app" itself and unknown paths ask for nothing (null). */
export type AddressTarget =
  | { kind: 'favorites' }
  | { kind: 'history' }
  | { kind: 'search' }
  | { kind: 'review' }
  | { kind: 'group'; id: number }
  | { kind: 'paper'; id: number };

export const workspaceRoot = '/app';
export const historyAddress = '/app/history';
export const reviewAddress = '/app/review';

const fixedTargets: Record<string, AddressTarget> = {
  favorites: { kind: 'favorites' },
  history: { kind: 'history' },
  search: { kind: 'search' },
  review: { kind: 'review' },
};

/** The path without trailing slashes ("/" stays "/"). */
export function trimTrailingSlashes(path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  return trimmed === '' ? '/' : trimmed;
}

/** A path segment as an id: canonical decimal digits of a safe positive integer ("007", "1e3" are not). */
function segmentId(segment: string | undefined): number | null {
  if (segment === undefined || !/^[1-9]\d*$/.test(segment)) return null;
  const id = Number(segment);
  return isPositiveId(id) ? id : null;
}

/** The target of a workspace path; null for "/app", paths outside it and anything unknown. */
export function parseAddress(path: string): AddressTarget | null {
  const segments = trimTrailingSlashes(path).split('/');
  // segments[0] is the empty text before the leading slash.
  if (segments[0] !== '' || segments[1] !== 'app') return null;
  const rest = segments.slice(2);
  if (rest.length === 1) return fixedTargets[rest[0] ?? ''] ?? null;
  if (rest.length !== 2) return null;
  const id = segmentId(rest[1]);
  if (id === null) return null;
  if (rest[0] === 'group') return { kind: 'group', id };
  if (rest[0] === 'paper') return { kind: 'paper', id };
  return null;
}

export const isPaperAddress = (path: string | null): boolean =>
  path !== null && parseAddress(path)?.kind === 'paper';

/** The path of a view; the extension centre has none of its own and shares the history path. */
export function viewAddress(view: WorkspaceView): string {
  switch (view.kind) {
    case 'group':
      return `/app/group/${view.groupId}`;
    case 'favorites':
      return '/app/favorites';
    case 'tool':
      return view.tool === 'search' ? '/app/search' : historyAddress;
  }
}

export interface AddressState {
  reviewMode: boolean;
  selected: WorkspaceSelection;
  view: WorkspaceView;
}

/** The address of a state: review mode first, then an open paper with a real id, then the view. */
export function addressOf({ reviewMode, selected, view }: AddressState): string {
  if (reviewMode) return reviewAddress;
  if (selected?.kind === 'paper' && isPositiveId(selected.id)) return `/app/paper/${selected.id}`;
  return viewAddress(view);
}

/** True when the target names a view (rather than a paper); such an address keeps the selection empty. */
export const namesView = (target: AddressTarget | null): boolean => target !== null && target.kind !== 'paper';
