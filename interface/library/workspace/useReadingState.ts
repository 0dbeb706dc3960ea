// The view, the selection and the open paper tabs, with the changes that leave an open paper passed
// through the leave guard first.
import { type SetStateAction, useCallback, useRef, useState } from 'react';
import type { OpenPaper, WorkspaceSelection, WorkspaceView } from './context';
import {
  closePaperIn,
  historyView,
  openPaperIn,
  type ReadingState,
  renameOpenPaperIn,
  replaceOpenPaperIn,
  selectedPaperId,
} from './tabs';

type Guard = (apply: () => void) => void;

export function useReadingState(initial: { selected: WorkspaceSelection; restoringIds: readonly number[] }) {
  const [reading, setReadingState] = useState<ReadingState>(() => ({
    view: historyView,
    selected: initial.selected,
    openPapers: initial.restoringIds.map((id) => ({ id, filename: '' })),
  }));
  const readingRef = useRef(reading);
  readingRef.current = reading;
  const updateReading = useCallback((change: (state: ReadingState) => ReadingState) => {
    setReadingState((state) => {
      const next = change(state);
      readingRef.current = next;
      return next;
    });
  }, []);
  return { reading, readingRef, updateReading };
}

/** The guarded changes of view, selection and tabs that the workspace context offers. */
export function useReadingActions(
  readingRef: { readonly current: ReadingState },
  updateReading: (change: (state: ReadingState) => ReadingState) => void,
  guard: Guard,
) {
  const setView = useCallback(
    (view: WorkspaceView) => guard(() => updateReading((state) => ({ ...state, view, selected: null }))),
    [guard, updateReading],
  );

  const setSelected = useCallback(
    (next: SetStateAction<WorkspaceSelection>) => {
      const current = readingRef.current.selected;
      const wanted = typeof next === 'function' ? next(current) : next;
      const apply = () =>
        updateReading((state) => ({ ...state, selected: typeof next === 'function' ? next(state.selected) : next }));
      const currentId = selectedPaperId(current);
      const leaves = currentId !== null && selectedPaperId(wanted) !== currentId;
      if (leaves) guard(apply);
      else apply();
    },
    [guard, updateReading, readingRef],
  );

  const openPaper = useCallback(
    (paper: OpenPaper) => {
      const apply = () => updateReading((state) => openPaperIn(state, paper));
      const currentId = selectedPaperId(readingRef.current.selected);
      if (currentId !== null && currentId !== paper.id) guard(apply);
      else apply();
    },
    [guard, updateReading, readingRef],
  );

  const closePaper = useCallback(
    (id: number) => {
      const apply = () => updateReading((state) => closePaperIn(state, id));
      if (selectedPaperId(readingRef.current.selected) === id) guard(apply);
      else apply();
    },
    [guard, updateReading, readingRef],
  );

  const replaceOpenPaper = useCallback(
    (oldId: number, paper: OpenPaper) => updateReading((state) => replaceOpenPaperIn(state, oldId, paper)),
    [updateReading],
  );
  const renameOpenPaper = useCallback(
    (id: number, filename: string) => updateReading((state) => renameOpenPaperIn(state, id, filename)),
    [updateReading],
  );

  return { setView, setSelected, openPaper, closePaper, replaceOpenPaper, renameOpenPaper };
}
