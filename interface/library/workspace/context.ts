// What the workspace shares with the screens inside it: the library state, the open papers, the data
// version list views watch, and the hand-off slots between the reader and the AI panels.
import { createContext, type Dispatch, type SetStateAction, useContext } from 'react';
import type { PageRect } from '../../reader/geometry';
import type { Group, Paper } from '../records';

export type WorkspaceTool = 'history' | 'search' | 'extensions';

export type WorkspaceView =
  | { kind: 'group'; groupId: number }
  | { kind: 'favorites' }
  | { kind: 'tool'; tool: WorkspaceTool };

export type WorkspaceSelection =
  /** A paper open in the reader; a dropped file not yet uploaded has a negative id and its `localFile`. */
  | { kind: 'paper'; id: number; localFile?: File }
  | { kind: 'paper-preview'; id: number }
  | { kind: 'summary'; id: number }
  | null;

/** One reader tab. */
export interface OpenPaper {
  id: number;
  filename: string;
  title?: string | null;
  localFile?: File;
}

/** The AI allowance figures shown in the sidebar. */
export interface UsageSummary {
  remaining_percent?: number;
  /** One allowance covers every AI task; `next_task_source` then says where the next one is paid from. */
  unified?: boolean;
  unlimited?: boolean;
  period?: string;
  next_task_source?: string;
  resets_at?: string | null;
}

/** A passage handed from the reader to the translation tab; a new `id` (a time stamp) per hand-off. */
export interface Snippet {
  id: number;
  text: string;
}

/** Text chosen in the reader and handed to paper chat, with where it sits so chat can cite it back. */
export interface ChatSelection {
  /** A random UUID, new for every hand-off. */
  id: string;
  paperId: number;
  text: string;
  /** The lowest page of the selection. */
  page: number;
  /** The selection's pages, ascending. */
  pages: number[];
  /** Per page, the selection's rectangles in page fractions (top-left origin). */
  rects: { page: number; rects: PageRect[] }[];
}

/** A page and quote the reader of `paperId` should bring into view; a new `id` for every request. */
export interface CitationTarget {
  id: string;
  paperId: number;
  page: number;
  quote?: string;
}

export type StudyTab = 'summary' | 'translate' | 'chat';

/** Cache of the last rows shown per list key ("favorites", "group:<id>", "group:none"). */
export type PaperListCache = Map<string, Paper[]>;

export interface WorkspaceContextValue {
  groups: Group[];
  favoriteCount: number;
  reloadGroups: () => Promise<Group[]>;
  /** Groups and favourites together; resolves to the favourites. */
  refreshLibrary: () => Promise<Paper[]>;
  view: WorkspaceView;
  setView: (view: WorkspaceView) => void;
  selected: WorkspaceSelection;
  setSelected: (next: SetStateAction<WorkspaceSelection>) => void;
  openPapers: OpenPaper[];
  openPaper: (paper: OpenPaper) => void;
  closePaper: (id: number) => void;
  replaceOpenPaper: (oldId: number, paper: OpenPaper) => void;
  renameOpenPaper: (id: number, filename: string) => void;
  dataVersion: number;
  bumpData: () => void;
  refreshUsage: () => void;
  usage: UsageSummary | null;
  chatSelection: ChatSelection | null;
  setChatSelection: Dispatch<SetStateAction<ChatSelection | null>>;
  citationTarget: CitationTarget | null;
  setCitationTarget: Dispatch<SetStateAction<CitationTarget | null>>;
  translationMode: string;
  setTranslationMode: (mode: string) => void;
  studyTab: StudyTab;
  setStudyTab: Dispatch<SetStateAction<StudyTab>>;
  translationAssistEnabled: boolean;
  setTranslationAssistEnabled: (enabled: boolean) => void;
  papersCollapsed: boolean;
  togglePapers: () => void;
  closePapers: () => void;
  snippet: Snippet | null;
  setSnippet: Dispatch<SetStateAction<Snippet | null>>;
  setPaperGenerating: (paperId: number, generating: boolean) => void;
  /** The list cache shared by every list view. */
  paperListCache: PaperListCache;
  /** Uploads PDFs into a group the way a drop on the workspace does (used by the list's upload button). */
  importFiles: (files: File[], groupId?: number) => void;
}

export const WorkspaceContext = createContext<WorkspaceContextValue | null>(null);

export function useWorkspace(): WorkspaceContextValue {
  const value = useContext(WorkspaceContext);
  if (value === null) throw new Error('useWorkspace must be used within Workspace');
  return value;
}

/** The list key of a view: "favorites", "group:<id>" or "group:none". */
export function listKeyOf(view: WorkspaceView): string {
  if (view.kind === 'favorites') return 'favorites';
  return view.kind === 'group' ? `group:${view.groupId}` : 'group:none';
}
