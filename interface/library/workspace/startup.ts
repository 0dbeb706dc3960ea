// How the workspace opens: from the address it was opened at, the reading session left in this window
// and the group the user looked at last, decide the view, the tabs and the selection. The service calls
// are handed in, so the decisions can be checked without a network.
import type { ReaderSession } from '../../foundation/storage';
import { chooseDefaultGroup } from '../groups/tree';
import type { Group, Paper } from '../records';
import { type AddressTarget, namesView } from './addresses';
import type { OpenPaper, WorkspaceSelection, WorkspaceView } from './context';
import { groupView, historyView, tabOf } from './tabs';

export interface StartupCalls {
  listGroups: () => Promise<Group[]>;
  getPaper: (id: number) => Promise<Paper>;
}

export interface StartupInput {
  target: AddressTarget | null;
  session: ReaderSession | null;
  /** The group the user showed last, as remembered for them. */
  lastGroup: number | null;
}

/** What the workspace shows before anything has loaded. */
export interface InitialState {
  selected: WorkspaceSelection;
  /** The session's ids; each tab reads "正在恢复文献…" until its paper is fetched. */
  restoringIds: number[];
}

export interface StartupOutcome {
  groups: Group[];
  view: WorkspaceView;
  reviewMode: boolean;
  /** The tabs and selection to show; undefined leaves those of the initial state. */
  reading?: { openPapers: OpenPaper[]; selected: WorkspaceSelection };
  /** The session named only papers that no longer answer: its key is to be removed. */
  forgetSession: boolean;
  /**
   * Tabs still being restored in the background (the address named a view): resolves to the papers
   * that answered, in session order.
   */
  restoring?: Promise<OpenPaper[]>;
}

export function initialState(target: AddressTarget | null, session: ReaderSession | null): InitialState {
  if (session === null) return { selected: null, restoringIds: [] };
  return {
    selected: namesView(target) ? null : { kind: 'paper', id: session.activePaperId },
    restoringIds: [...session.openPaperIds],
  };
}

/** Fetches the papers side by side; the ones that answered, in the order asked. */
export async function fetchPapers(ids: readonly number[], getPaper: StartupCalls['getPaper']): Promise<Paper[]> {
  const answers = await Promise.allSettled(ids.map((id) => getPaper(id)));
  return answers.flatMap((answer) => (answer.status === 'fulfilled' ? [answer.value] : []));
}

/** The session's ids with `id` added last, unless it is among them already (then it keeps its place). */
export function withPaper(ids: readonly number[], id: number): number[] {
  return ids.includes(id) ? [...ids] : [...ids, id];
}

interface Restored {
  view: WorkspaceView | null;
  reading: { openPapers: OpenPaper[]; selected: WorkspaceSelection };
}

/** Tabs, selection and view of the papers that answered; null when none did. */
function restoreFrom(answered: Paper[], activeId: number, groups: readonly Group[]): Restored | null {
  const active = answered.find((paper) => paper.id === activeId) ?? answered[0];
  if (active === undefined) return null;
  const groupKnown = groups.some((group) => group.id === active.group_id);
  return {
    view: groupKnown ? groupView(active.group_id) : null,
    reading: { openPapers: answered.map(tabOf), selected: { kind: 'paper', id: active.id } },
  };
}

/** The view an address names, or null when it names none that exists. */
function namedView(target: AddressTarget, groups: readonly Group[], lastGroup: number | null): WorkspaceView | null {
  switch (target.kind) {
    case 'group':
      return groups.some((group) => group.id === target.id) ? groupView(target.id) : null;
    case 'favorites':
      return { kind: 'favorites' };
    case 'history':
      return historyView;
    case 'search':
      return { kind: 'tool', tool: 'search' };
    case 'review': {
      const fallback = chooseDefaultGroup(groups, lastGroup);
      return fallback === null ? historyView : groupView(fallback.id);
    }
    case 'paper':
      return null;
  }
}

/**
 * Runs the start-up. Fails only when the groups cannot be loaded. `reviewAvailable` says whether the
 * review assistant is part of this build; without it "/app/review" opens the library as "/app" would.
 */
export async function startUp(input: StartupInput, calls: StartupCalls, reviewAvailable: boolean): Promise<StartupOutcome> {
  const { target, session, lastGroup } = input;
  const groups = await calls.listGroups();
  const fallbackView = (): WorkspaceView => {
    const fallback = chooseDefaultGroup(groups, lastGroup);
    return fallback === null ? historyView : groupView(fallback.id);
  };
  const restore = async (ids: number[], activeId: number) => {
    const restored = restoreFrom(await fetchPapers(ids, calls.getPaper), activeId, groups);
    return restored === null ? null : { ...restored, view: restored.view ?? fallbackView() };
  };

  if (target?.kind === 'paper') {
    const restored = await restore(withPaper(session?.openPaperIds ?? [], target.id), target.id);
    if (restored !== null) return { groups, view: restored.view, reviewMode: false, reading: restored.reading, forgetSession: false };
    // Nothing answered: the session's papers are gone as well.
    return { groups, view: fallbackView(), reviewMode: false, reading: { openPapers: [], selected: null }, forgetSession: false };
  }

  const view = target === null ? null : namedView(target, groups, lastGroup);
  if (view !== null) {
    const outcome: StartupOutcome = {
      groups,
      view,
      reviewMode: target?.kind === 'review' && reviewAvailable,
      forgetSession: false,
    };
    if (session !== null) {
      outcome.restoring = fetchPapers(session.openPaperIds, calls.getPaper).then((papers) => papers.map(tabOf));
    }
    return outcome;
  }

  if (session !== null) {
    const restored = await restore(session.openPaperIds, session.activePaperId);
    if (restored !== null) return { groups, view: restored.view, reviewMode: false, reading: restored.reading, forgetSession: false };
    return { groups, view: fallbackView(), reviewMode: false, reading: { openPapers: [], selected: null }, forgetSession: true };
  }

  return { groups, view: fallbackView(), reviewMode: false, forgetSession: false };
}
