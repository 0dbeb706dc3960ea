// The reader tabs and the selection beside them, changed as one value so that a close or a swap always
// leaves the selection on a tab that exists. Pure functions over `ReadingState`.
import { displayTitle, type Paper } from '../records';
import type { OpenPaper, WorkspaceSelection, WorkspaceView } from './context';

export interface ReadingState {
  view: WorkspaceView;
  selected: WorkspaceSelection;
  openPapers: OpenPaper[];
}

export const historyView: WorkspaceView = { kind: 'tool', tool: 'history' };
export const groupView = (groupId: number): WorkspaceView => ({ kind: 'group', groupId });

/** The tab fields of a paper record. */
export const tabOf = (paper: Pick<Paper, 'id' | 'filename' | 'title'>): OpenPaper => ({
  id: paper.id,
  filename: paper.filename,
  title: paper.title,
});

/** What a tab shows: the trimmed title when there is one, else the file name. */
export const tabLabel = (paper: OpenPaper): string => displayTitle(paper);

const paperSelection = (paper: OpenPaper): WorkspaceSelection =>
  paper.localFile === undefined ? { kind: 'paper', id: paper.id } : { kind: 'paper', id: paper.id, localFile: paper.localFile };

/** The selected paper's id, or null when the selection is not a paper. */
export const selectedPaperId = (selected: WorkspaceSelection): number | null =>
  selected?.kind === 'paper' ? selected.id : null;

/** Merges the paper into its tab (or appends a tab) and selects it. */
export function openPaperIn(state: ReadingState, paper: OpenPaper): ReadingState {
  const index = state.openPapers.findIndex((tab) => tab.id === paper.id);
  const openPapers =
    index < 0
      ? [...state.openPapers, paper]
      : state.openPapers.map((tab, i) => (i === index ? { ...tab, ...paper } : tab));
  const merged = openPapers[index < 0 ? openPapers.length - 1 : index] ?? paper;
  return { ...state, openPapers, selected: paperSelection(merged) };
}

/**
 * Removes the tab. When it was the selected one, the tab now at the same place is selected (or the
 * last tab), or nothing when no tab is left.
 */
export function closePaperIn(state: ReadingState, id: number): ReadingState {
  const index = state.openPapers.findIndex((tab) => tab.id === id);
  if (index < 0) return state;
  const openPapers = state.openPapers.filter((tab) => tab.id !== id);
  if (selectedPaperId(state.selected) !== id) return { ...state, openPapers };
  const next = openPapers[Math.min(index, openPapers.length - 1)];
  return { ...state, openPapers, selected: next === undefined ? null : paperSelection(next) };
}

/**
 * Swaps tab `oldId` for `paper` in place (appending it when `oldId` is gone), dropping any other tab that
 * already had the new id; a selection on the old tab moves to the new one.
 */
export function replaceOpenPaperIn(state: ReadingState, oldId: number, paper: OpenPaper): ReadingState {
  const index = state.openPapers.findIndex((tab) => tab.id === oldId);
  const others = state.openPapers.filter((tab) => tab.id !== paper.id || tab.id === oldId);
  let openPapers: OpenPaper[];
  if (index < 0) {
    openPapers = others.some((tab) => tab.id === paper.id) ? others : [...others, paper];
  } else {
    openPapers = others.map((tab) => (tab.id === oldId ? paper : tab));
  }
  const selected = selectedPaperId(state.selected) === oldId ? paperSelection(paper) : state.selected;
  return { ...state, openPapers, selected };
}

/** Sets the file name of a tab. */
export function renameOpenPaperIn(state: ReadingState, id: number, filename: string): ReadingState {
  if (!state.openPapers.some((tab) => tab.id === id)) return state;
  return { ...state, openPapers: state.openPapers.map((tab) => (tab.id === id ? { ...tab, filename } : tab)) };
}

/**
 * Tabs restored in the background: each id of `restoring` becomes its answered paper, or is closed when
 * it did not answer. Tabs opened meanwhile stay as they are.
 */
export function settleRestoredTabs(state: ReadingState, restoring: readonly number[], answered: OpenPaper[]): ReadingState {
  const byId = new Map(answered.map((paper) => [paper.id, paper]));
  let next: ReadingState = {
    ...state,
    openPapers: state.openPapers.map((tab) => {
      const found = restoring.includes(tab.id) ? byId.get(tab.id) : undefined;
      return found === undefined ? tab : { ...tab, ...found };
    }),
  };
  for (const id of restoring) if (!byId.has(id)) next = closePaperIn(next, id);
  return next;
}
