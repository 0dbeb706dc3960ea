// The signed-in user's main page under "/app": the library state every library, reader and AI screen
// shares (offered through `WorkspaceContext`), start-up, the address, imports and the leave guard; the
// arrangement of the panes around them is in layouts.tsx.
import {
  type SetStateAction,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import { useLocation } from 'react-router';
import { ThemeDialog } from '../../foundation/appearance';
import { useAuth } from '../../foundation/session';
import {
  readLocal,
  readTranslationAssist,
  storageKeys,
  translationModeDefault,
  translationModeDefaultVersion,
  writeLocal,
} from '../../foundation/storage';
import { messageOf } from '../feedback';
import { chooseDefaultGroup, readLastGroup, writeLastGroup } from '../groups/tree';
import { cacheUploadedFiles } from '../../reader/files';
import { library } from '../library';
import { useFileDrop } from '../useFileDrop';
import type { Group } from '../records';
import { type AddressTarget, addressOf, parseAddress } from './addresses';
import {
  type ChatSelection,
  type CitationTarget,
  type Snippet,
  type OpenPaper,
  type PaperListCache,
  type StudyTab,
  WorkspaceContext,
  type WorkspaceContextValue,
  type WorkspaceSelection,
  type WorkspaceTool,
  type WorkspaceView,
} from './context';
import { LibraryLayout, ReadingLayout } from './layouts';
import { MiddleContent, networkFallbackText } from './MiddleColumn';
import { usePaneWidths } from './panes';
import { ImportStatus } from './ImportStatus';
import { planImport, useQuickImport } from './quickImport';
import { forgetReadingSession, loadReadingSession, saveReadingSession } from './readingSession';
import { Sidebar } from './Sidebar';
import { initialState, startUp } from './startup';
import {
  closePaperIn,
  groupView,
  historyView,
  openPaperIn,
  type ReadingState,
  renameOpenPaperIn,
  replaceOpenPaperIn,
  selectedPaperId,
  settleRestoredTabs,
  tabOf,
} from './tabs';
import { useAddressSync } from './useAddressSync';
import { useLeaveGuard } from './useLeaveGuard';
import { useLibraryData } from './useLibraryData';
import { useModeSwitch, type WorkspaceMode } from './useModeSwitch';
import { useUsage } from './useUsage';
import './workspace.css';

/** The review assistant is not part of this build; its address opens the library. */
const reviewAvailable = false;

/** Translation mode at every start: "ai", with the marker that the default was applied. */
function startTranslationMode(): string {
  if (readLocal(storageKeys.translationModeDefaultVersion) !== translationModeDefaultVersion) {
    writeLocal(storageKeys.translationModeDefaultVersion, translationModeDefaultVersion);
  }
  writeLocal(storageKeys.translationMode, translationModeDefault);
  return translationModeDefault;
}

export function Workspace() {
  const { user, logout } = useAuth();
  const userId = user?.id ?? null;
  const { pathname } = useLocation();
  const pathRef = useRef(pathname);
  pathRef.current = pathname;

  // ---- Library state -------------------------------------------------------------------------------

  const [boot] = useState(() => {
    const target = parseAddress(pathname);
    const session = loadReadingSession(userId);
    return { session, initial: initialState(target, session) };
  });
  const [reading, setReadingState] = useState<ReadingState>(() => ({
    view: historyView,
    selected: boot.initial.selected,
    openPapers: boot.initial.restoringIds.map((id) => ({ id, filename: '' })),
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
  const [restoring, setRestoring] = useState<ReadonlySet<number>>(() => new Set(boot.initial.restoringIds));

  const { groups, adoptGroups, groupsRef, favoriteCount, dataVersion, bumpData, reloadGroups, refreshLibrary } =
    useLibraryData(userId);
  const [loaded, setLoaded] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [startAttempt, setStartAttempt] = useState(0);
  const [mode, setMode] = useState<WorkspaceMode>('library');
  const reviewMode = mode === 'review';

  const [snippet, setSnippet] = useState<Snippet | null>(null);
  const [chatSelection, setChatSelection] = useState<ChatSelection | null>(null);
  const [citationTarget, setCitationTarget] = useState<CitationTarget | null>(null);
  const [studyTab, setStudyTab] = useState<StudyTab>('summary');
  const [translationMode, setTranslationModeState] = useState(startTranslationMode);
  const [translationAssistEnabled, setTranslationAssistState] = useState(() =>
    readTranslationAssist(readLocal(storageKeys.translationAssist)),
  );
  const [papersCollapsed, setPapersCollapsed] = useState(true);
  const [themeOpen, setThemeOpen] = useState(false);
  const paperListCache = useRef<PaperListCache>(new Map()).current;

  const { usage, refreshUsage } = useUsage(userId);
  const panes = usePaneWidths();

  // ---- Address and leave guard ---------------------------------------------------------------------

  const stateAddress = addressOf({ reviewMode, selected: reading.selected, view: reading.view });
  const restoreAddressRef = useRef<() => void>(() => undefined);
  const { guard, setPaperGenerating, dialog: leaveDialog } = useLeaveGuard(
    () => selectedPaperId(readingRef.current.selected),
    () => restoreAddressRef.current(),
  );

  // ---- Start-up ------------------------------------------------------------------------------------

  const checkedGroups = useRef<Group[] | null>(null);
  useEffect(() => {
    let abandoned = false;
    const session = startAttempt === 0 ? boot.session : loadReadingSession(userId);
    const restoringIds = session?.openPaperIds ?? [];
    const run = async () => {
      try {
        const outcome = await startUp(
          { target: parseAddress(pathRef.current), session, lastGroup: readLastGroup(userId) },
          { listGroups: () => library.listGroups(), getPaper: (id) => library.getPaper(id) },
          reviewAvailable,
        );
        if (abandoned) return;
        checkedGroups.current = outcome.groups;
        adoptGroups(outcome.groups);
        const { reading: restored, restoring: pending } = outcome;
        updateReading((state) => ({ ...state, view: outcome.view, ...(restored ?? {}) }));
        if (restored !== undefined) setRestoring(new Set());
        setMode(outcome.reviewMode ? 'review' : 'library');
        if (outcome.forgetSession) forgetReadingSession(userId);
        setLoaded(true);
        if (pending !== undefined) {
          const answered = await pending;
          if (abandoned) return;
          updateReading((state) => settleRestoredTabs(state, restoringIds, answered));
          setRestoring(new Set());
        }
      } catch (error) {
        if (!abandoned) setLoadError(messageOf(error, networkFallbackText));
      }
    };
    void run();
    return () => {
      abandoned = true;
    };
    // The start-up runs at mount and again only through the retry button.
  }, [startAttempt]);

  const retryStart = useCallback(() => {
    setLoadError(null);
    setStartAttempt((attempt) => attempt + 1);
  }, []);

  // ---- Guarded changes of view, selection and tabs --------------------------------------------------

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
    [guard, updateReading],
  );

  const openPaper = useCallback(
    (paper: OpenPaper) => {
      const apply = () => updateReading((state) => openPaperIn(state, paper));
      const currentId = selectedPaperId(readingRef.current.selected);
      if (currentId !== null && currentId !== paper.id) guard(apply);
      else apply();
    },
    [guard, updateReading],
  );

  const closePaper = useCallback(
    (id: number) => {
      const apply = () => updateReading((state) => closePaperIn(state, id));
      if (selectedPaperId(readingRef.current.selected) === id) guard(apply);
      else apply();
    },
    [guard, updateReading],
  );

  const replaceOpenPaper = useCallback(
    (oldId: number, paper: OpenPaper) => updateReading((state) => replaceOpenPaperIn(state, oldId, paper)),
    [updateReading],
  );
  const renameOpenPaper = useCallback(
    (id: number, filename: string) => updateReading((state) => renameOpenPaperIn(state, id, filename)),
    [updateReading],
  );

  // A new selection starts with empty hand-off slots, the summary tab and the drawer closed.
  const selectionKey = reading.selected === null ? 'none' : `${reading.selected.kind}:${reading.selected.id}`;
  const firstSelection = useRef(true);
  useEffect(() => {
    if (firstSelection.current) {
      firstSelection.current = false;
      return;
    }
    setSnippet(null);
    setChatSelection(null);
    setCitationTarget(null);
    setStudyTab('summary');
    setPapersCollapsed(true);
  }, [selectionKey]);

  // ---- Derived rules once loaded ---------------------------------------------------------------------

  // After the groups change, a group view whose group can no longer be shown moves to the default group.
  useEffect(() => {
    if (!loaded || checkedGroups.current === groups) return;
    checkedGroups.current = groups;
    const { view, selected } = readingRef.current;
    if (selected?.kind === 'paper' || view.kind !== 'group') return;
    const chosen = chooseDefaultGroup(groups, view.groupId);
    if (chosen?.id === view.groupId) return;
    updateReading((state) =>
      state.view.kind === 'group' && state.view.groupId === view.groupId
        ? { ...state, view: chosen === null ? historyView : groupView(chosen.id), selected: null }
        : state,
    );
  }, [groups, loaded, updateReading]);

  useEffect(() => {
    const { view } = reading;
    if (!loaded || view.kind !== 'group') return;
    if (chooseDefaultGroup(groups, view.groupId)?.id === view.groupId) writeLastGroup(userId, view.groupId);
  }, [reading.view, groups, loaded, userId]);

  useEffect(() => {
    if (loaded) saveReadingSession(userId, reading.selected, reading.openPapers);
  }, [loaded, userId, reading.selected, reading.openPapers]);

  // Another window may change the stored translation mode; this one keeps to the default.
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === storageKeys.translationMode) setTranslationModeState(translationModeDefault);
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);

  const setTranslationMode = useCallback((next: string) => {
    setTranslationModeState(next);
    writeLocal(storageKeys.translationMode, next);
  }, []);
  const setTranslationAssistEnabled = useCallback((enabled: boolean) => {
    setTranslationAssistState(enabled);
    writeLocal(storageKeys.translationAssist, enabled ? 'on' : 'off');
  }, []);

  const defaultLibraryView = useCallback((): WorkspaceView | null => {
    const chosen = chooseDefaultGroup(groupsRef.current, readLastGroup(userId));
    return chosen === null ? null : groupView(chosen.id);
  }, [userId]);

  // ---- The address bar -------------------------------------------------------------------------------

  const externalSeq = useRef(0);
  const onExternalChange = (target: AddressTarget | null) => {
    const mine = ++externalSeq.current;
    if (target === null) return;
    if (target.kind === 'review') {
      if (!reviewAvailable) {
        setView(defaultLibraryView() ?? historyView);
      } else if (!reviewMode) {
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
    active: loaded && loadError === null,
    stateAddress,
    onExternalChange,
  });
  restoreAddressRef.current = restoreAddress;

  // ---- Review mode switch ----------------------------------------------------------------------------

  const applyMode = useCallback(
    (next: WorkspaceMode) => {
      if (next === 'review') {
        guard(() => {
          updateReading((state) => ({ ...state, selected: null }));
          setMode('review');
        });
      } else {
        setMode('library');
      }
    },
    [guard, updateReading],
  );
  const { phase, switchMode } = useModeSwitch(mode, applyMode);

  // ---- Quick import ----------------------------------------------------------------------------------

  const quickImport = useQuickImport({
    open: (groupId, tab) =>
      updateReading((state) => openPaperIn({ ...state, view: groupView(groupId), selected: null }, tab)),
    upload: async (groupId, files) => {
      const papers = await library.uploadPapers(groupId, files);
      // Record i belongs to file i only while no answer was dropped as unusable.
      if (papers.length === files.length) void cacheUploadedFiles(papers, files);
      return papers;
    },
    settle: (temporaryId, paper) => {
      bumpData();
      reloadGroups().catch(() => undefined);
      updateReading((state) => {
        // A temporary tab the user closed meanwhile stays closed.
        if (!state.openPapers.some((tab) => tab.id === temporaryId)) return state;
        return paper === null ? closePaperIn(state, temporaryId) : replaceOpenPaperIn(state, temporaryId, paper);
      });
    },
    refresh: () => {
      bumpData();
      reloadGroups().catch(() => undefined);
    },
    abandon: (temporaryId) => updateReading((state) => closePaperIn(state, temporaryId)),
    guard,
  });
  const { start: startImport } = quickImport;

  const importFiles = useCallback(
    (files: File[], groupId?: number) =>
      startImport(planImport(files, readingRef.current.view, groupsRef.current, groupId)),
    [startImport],
  );

  const { hovering: dropping, handlers: dropHandlers } = useFileDrop(!reviewMode, (files) => importFiles(files));

  // ---- Drawer ------------------------------------------------------------------------------------------

  const togglePapers = useCallback(() => setPapersCollapsed((collapsed) => !collapsed), []);
  const closePapers = useCallback(() => setPapersCollapsed(true), []);

  // The error screen needs the library layout: in the reading layout it would hide in the drawer.
  const isReading = reading.selected?.kind === 'paper' && !reviewMode && loadError === null;
  const drawerOpen = isReading && !papersCollapsed;
  useEffect(() => {
    if (!drawerOpen) return undefined;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented) setPapersCollapsed(true);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [drawerOpen]);

  // ---- Context -----------------------------------------------------------------------------------------

  const value = useMemo<WorkspaceContextValue>(
    () => ({
      groups,
      favoriteCount,
      reloadGroups,
      refreshLibrary,
      view: reading.view,
      setView,
      selected: reading.selected,
      setSelected,
      openPapers: reading.openPapers,
      openPaper,
      closePaper,
      replaceOpenPaper,
      renameOpenPaper,
      dataVersion,
      bumpData,
      refreshUsage,
      usage,
      chatSelection,
      setChatSelection,
      citationTarget,
      setCitationTarget,
      translationMode,
      setTranslationMode,
      studyTab,
      setStudyTab,
      translationAssistEnabled,
      setTranslationAssistEnabled,
      papersCollapsed,
      togglePapers,
      closePapers,
      snippet,
      setSnippet,
      setPaperGenerating,
      paperListCache,
      importFiles,
    }),
    [
      groups,
      favoriteCount,
      reloadGroups,
      refreshLibrary,
      reading,
      setView,
      setSelected,
      openPaper,
      closePaper,
      replaceOpenPaper,
      renameOpenPaper,
      dataVersion,
      bumpData,
      refreshUsage,
      usage,
      chatSelection,
      citationTarget,
      translationMode,
      setTranslationMode,
      studyTab,
      translationAssistEnabled,
      setTranslationAssistEnabled,
      papersCollapsed,
      togglePapers,
      closePapers,
      snippet,
      setPaperGenerating,
      paperListCache,
      importFiles,
    ],
  );

  // ---- Layout ------------------------------------------------------------------------------------------

  const rowRef = useRef<HTMLDivElement>(null);
  const defaultView = defaultLibraryView();
  const middle = (
    <MiddleContent
      loaded={loaded}
      loadError={loadError}
      onRetry={retryStart}
      reviewMode={reviewMode}
      view={reading.view}
      onOpenLibrary={defaultView === null ? null : () => setView(defaultView)}
    />
  );
  const sidebar = (
    <Sidebar
      mode={mode}
      phase={phase}
      onSwitchMode={switchMode}
      reviewAvailable={reviewAvailable}
      view={reading.view}
      onOpenTool={(tool: WorkspaceTool) => setView({ kind: 'tool', tool })}
      onOpenTheme={() => setThemeOpen(true)}
      usage={usage}
      user={user}
      onSignOut={logout}
    />
  );
  const previewId = !reviewMode && reading.selected?.kind === 'paper-preview' ? reading.selected.id : null;

  return (
    <WorkspaceContext.Provider value={value}>
      <div
        ref={rowRef}
        className={`ws-root${isReading ? ' is-reading' : ''}${phase === 'idle' ? '' : ` ws-flip-${phase}`}`}
        data-testid="workspace"
        {...dropHandlers}
      >
        {isReading ? (
          <ReadingLayout panes={panes} middle={middle} drawerOpen={drawerOpen} restoring={restoring} />
        ) : (
          <LibraryLayout panes={panes} rowRef={rowRef} sidebar={sidebar} middle={middle} previewId={previewId} />
        )}
        {dropping && (
          <div className="ws-drop-overlay" aria-hidden="true">
            <span>松开以导入 PDF</span>
          </div>
        )}
        <ImportStatus
          message={quickImport.message}
          notice={quickImport.notice}
          progress={quickImport.progress}
          report={quickImport.report}
          onCloseReport={quickImport.closeReport}
        />
      </div>
      {leaveDialog}
      <ThemeDialog open={themeOpen} onClose={() => setThemeOpen(false)} />
    </WorkspaceContext.Provider>
  );
}
