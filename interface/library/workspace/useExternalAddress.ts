// Acts on an address the workspace did not write itself (back, forward, a link): opens the paper, group
// or tool it names, or puts the current address back when it names nothing that can be shown.
import { useRef } from 'react';
import { library } from '../library';
import type { Group } from '../records';
import type { AddressTarget } from './addresses';
import type { OpenPaper, WorkspaceView } from './context';
import { groupView, historyView, openPaperIn, type ReadingState, selectedPaperId, tabOf } from './tabs';
import { useAddressSync } from './useAddressSync';
import type { WorkspaceMode } from './useModeSwitch';

export interface ExternalAddressOptions {
  active: boolean;
  stateAddress: string;
  reviewAvailable: boolean;
  reviewMode: boolean;
  readingRef: { readonly current: ReadingState };
  groupsRef: { readonly current: readonly Group[] };
  updateReading: (change: (state: ReadingState) => ReadingState) => void;
  guard: (apply: () => void) => void;
  setMode: (mode: WorkspaceMode) => void;
  setView: (view: WorkspaceView) => void;
  openPaper: (paper: OpenPaper) => void;
  defaultLibraryView: () => WorkspaceView | null;
}

export function useExternalAddress(options: ExternalAddressOptions) {
  const { readingRef, groupsRef, updateReading, guard, setMode, setView, openPaper } = options;
  const externalSeq = useRef(0);

  const onExternalChange = (target: AddressTarget | null) => {
    const mine = ++externalSeq.current;
    if (target === null) return;
    if (target.kind === 'review') {
      if (!options.reviewAvailable) {
        setView(options.defaultLibraryView() ?? historyView);
      } else if (!options.reviewMode) {
        guard(() => {
          updateReading((state) => ({ ...state, selected: null }));
          setMode('review');
        });
      }
      return;
    }
    setMode('library');
    switch (target.kind) {
      case 'paper': {
        const tab = readingRef.current.openPapers.find((open) => open.id === target.id);
        if (tab !== undefined) {
          openPaper(tab);
          return;
        }
        const requested = currentPath();
        library.getPaper(target.id).then(
          (paper) => {
            if (mine !== externalSeq.current || currentPath() !== requested) return;
            const known = groupsRef.current.some((group) => group.id === paper.group_id);
            const apply = () =>
              updateReading((state) => {
                const opened = openPaperIn(state, tabOf(paper));
                return known ? { ...opened, view: groupView(paper.group_id) } : opened;
              });
            if (selectedPaperId(readingRef.current.selected) === null) apply();
            else guard(apply);
          },
          () => {
            if (mine === externalSeq.current) restoreAddress();
          },
        );
        return;
      }
      case 'group':
        if (groupsRef.current.some((group) => group.id === target.id)) setView(groupView(target.id));
        else restoreAddress();
        return;
      case 'favorites':
        setView({ kind: 'favorites' });
        return;
      case 'history':
        setView(historyView);
        return;
      case 'search':
        setView({ kind: 'tool', tool: 'search' });
        return;
    }
  };

  const { restoreAddress, currentPath } = useAddressSync({
    active: options.active,
    stateAddress: options.stateAddress,
    onExternalChange,
  });
  return { restoreAddress };
}
