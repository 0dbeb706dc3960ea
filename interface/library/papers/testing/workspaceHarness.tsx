// A workspace for list tests: real state for the view, the selection and the data version, recorded
// calls for everything else.
import { type ReactNode, type SetStateAction, useMemo, useState } from 'react';
import { type Mock, vi } from 'vitest';
import type { Group, Paper } from '../../records';
import {
  type PaperListCache,
  type WorkspaceContextValue,
  type WorkspaceSelection,
  type WorkspaceView,
  WorkspaceContext,
} from '../../workspace/context';

type Fn<K extends keyof WorkspaceContextValue> = Mock<Extract<WorkspaceContextValue[K], (...args: never[]) => unknown>>;

export interface HarnessCalls {
  openPaper: Fn<'openPaper'>;
  closePaper: Fn<'closePaper'>;
  renameOpenPaper: Fn<'renameOpenPaper'>;
  reloadGroups: Fn<'reloadGroups'>;
  refreshLibrary: Fn<'refreshLibrary'>;
  refreshUsage: Fn<'refreshUsage'>;
  importFiles: Fn<'importFiles'>;
  bumps: number;
  /** The latest selection and view, as the workspace holds them. */
  selected: WorkspaceSelection;
  view: WorkspaceView;
}

export function makeCalls(groups: Group[]): HarnessCalls {
  return {
    openPaper: vi.fn<WorkspaceContextValue['openPaper']>(),
    closePaper: vi.fn<WorkspaceContextValue['closePaper']>(),
    renameOpenPaper: vi.fn<WorkspaceContextValue['renameOpenPaper']>(),
    reloadGroups: vi.fn<WorkspaceContextValue['reloadGroups']>(async () => groups),
    refreshLibrary: vi.fn<WorkspaceContextValue['refreshLibrary']>(async () => [] as Paper[]),
    refreshUsage: vi.fn<WorkspaceContextValue['refreshUsage']>(),
    importFiles: vi.fn<WorkspaceContextValue['importFiles']>(),
    bumps: 0,
    selected: null,
    view: { kind: 'favorites' },
  };
}

export interface HarnessProps {
  calls: HarnessCalls;
  groups: Group[];
  initialView: WorkspaceView;
  initialSelected?: WorkspaceSelection;
  cache?: PaperListCache;
  children: ReactNode;
}

const unused = () => {
  throw new Error('not used by the paper list');
};

export function WorkspaceHarness({ calls, groups, initialView, initialSelected = null, cache, children }: HarnessProps) {
  const [view, setView] = useState<WorkspaceView>(initialView);
  const [selected, setSelectedState] = useState<WorkspaceSelection>(initialSelected);
  const [dataVersion, setDataVersion] = useState(0);
  const [paperListCache] = useState<PaperListCache>(() => cache ?? new Map());
  calls.selected = selected;
  calls.view = view;

  const value = useMemo<WorkspaceContextValue>(
    () => ({
      groups,
      favoriteCount: 0,
      reloadGroups: calls.reloadGroups,
      refreshLibrary: calls.refreshLibrary,
      view,
      setView,
      selected,
      setSelected: (next: SetStateAction<WorkspaceSelection>) => setSelectedState(next),
      openPapers: [],
      openPaper: calls.openPaper,
      closePaper: calls.closePaper,
      replaceOpenPaper: unused,
      renameOpenPaper: calls.renameOpenPaper,
      dataVersion,
      bumpData: () => {
        calls.bumps += 1;
        setDataVersion((version) => version + 1);
      },
      refreshUsage: calls.refreshUsage,
      usage: null,
      chatSelection: null,
      setChatSelection: unused,
      citationTarget: null,
      setCitationTarget: unused,
      translationMode: 'ai',
      setTranslationMode: unused,
      studyTab: 'summary',
      setStudyTab: unused,
      translationAssistEnabled: false,
      setTranslationAssistEnabled: unused,
      papersCollapsed: false,
      togglePapers: unused,
      closePapers: unused,
      snippet: null,
      setSnippet: unused,
      setPaperGenerating: unused,
      paperListCache,
      importFiles: calls.importFiles,
    }),
    [calls, groups, view, selected, dataVersion, paperListCache],
  );
  return <WorkspaceContext.Provider value={value}>{children}</WorkspaceContext.Provider>;
}

let nextId = 1;

/** A paper record with plausible defaults. */
export function paper(fields: Partial<Paper> = {}): Paper {
  const id = fields.id ?? nextId++;
  return {
    id,
    filename: `paper-${id}.pdf`,
    title: `Title ${id}`,
    title_zh: null,
    authors: ['Ada Lovelace'],
    year: 2020,
    journal: null,
    doi: null,
    source: null,
    group_id: 1,
    is_favorite: false,
    has_summary: false,
    summary_id: null,
    has_translation: false,
    size: 1000,
    created_at: '2024-01-01T00:00:00Z',
    ...fields,
  };
}

export function group(fields: Partial<Group> & { id: number }): Group {
  return { name: `Group ${fields.id}`, parent_id: null, sort_order: 0, paper_count: 0, is_system: false, ...fields };
}
