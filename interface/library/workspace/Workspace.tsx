// The signed-in user's main page under "/app": the library state every library, reader and AI screen
// shares (offered through `WorkspaceContext`), start-up, the address, imports and the leave guard; the
// arrangement of the panes around them is in layouts.tsx.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { ThemeDialog } from '../../foundation/appearance';
import { useAuth } from '../../foundation/session';
import { messageOf } from '../feedback';
import { chooseDefaultGroup, readLastGroup, writeLastGroup } from '../groups/tree';
import { isDesktop } from '../../foundation/platform';
import { cacheUploadedFiles } from '../../reader/files';
import { warmReaderEngineWhenIdle } from '../../reader/warmUp';
import { library } from '../library';
import { useFileDrop } from '../useFileDrop';
import type { Group } from '../records';
import { addressOf, parseAddress } from './addresses';
import { type PaperListCache, WorkspaceContext, type WorkspaceContextValue, type WorkspaceTool, type WorkspaceView } from './context';
import { LibraryLayout, ReadingLayout } from './layouts';
import { MiddleContent, networkFallbackText } from './MiddleColumn';
import { usePaneWidths } from './panes';
import { ImportStatus } from './ImportStatus';
import { planImport, useQuickImport } from './quickImport';
import { forgetReadingSession, loadReadingSession, saveReadingSession } from './readingSession';
import { Sidebar } from './Sidebar';
import { initialState, startUp } from './startup';
import { closePaperIn, groupView, historyView, openPaperIn, replaceOpenPaperIn, selectedPaperId, settleRestoredTabs } from './tabs';
import { useExternalAddress } from './useExternalAddress';
import { useLeaveGuard } from './useLeaveGuard';
import { useLibraryData } from './useLibraryData';
import { useModeSwitch, type WorkspaceMode } from './useModeSwitch';
import { useReadingActions, useReadingState } from './useReadingState';
import { useStudySlots } from './useStudySlots';
import { useUsage } from './useUsage';
import './workspace.css';

// The columns around the pane separators render again only when their own props change, not on every
// frame of a drag that resizes the panes.
const SidebarColumn = memo(Sidebar);
const MiddleColumn = memo(MiddleContent);

/** The review assistant is not part of this build; its address opens the library. */
const reviewAvailable = false;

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
  const { reading, readingRef, updateReading } = useReadingState(boot.initial);
  const [restoring, setRestoring] = useState<ReadonlySet<number>>(() => new Set(boot.initial.restoringIds));

  const { groups, adoptGroups, groupsRef, favoriteCount, dataVersion, bumpData, reloadGroups, refreshLibrary } =
    useLibraryData(userId);
  const [loaded, setLoaded] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [startAttempt, setStartAttempt] = useState(0);
  const [mode, setMode] = useState<WorkspaceMode>('library');
  const reviewMode = mode === 'review';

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

  // A new selection starts with empty hand-off slots, the summary tab and the drawer closed.
  const selectionKey = reading.selected === null ? 'none' : `${reading.selected.kind}:${reading.selected.id}`;
  const { slots, setPapersCollapsed } = useStudySlots(selectionKey);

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

  const { setView, setSelected, openPaper, closePaper, replaceOpenPaper, renameOpenPaper } = useReadingActions(
    readingRef,
    updateReading,
    guard,
  );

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

  // On the web the PDF engine gets ready while the library is idle; the desktop keeps its memory for
  // the papers actually opened and warms it when the pointer first comes over the list.
  useEffect(() => (loaded && !isDesktop() ? warmReaderEngineWhenIdle() : undefined), [loaded]);

  const defaultLibraryView = useCallback((): WorkspaceView | null => {
    const chosen = chooseDefaultGroup(groupsRef.current, readLastGroup(userId));
    return chosen === null ? null : groupView(chosen.id);
  }, [userId]);

  // ---- The address bar -------------------------------------------------------------------------------

  const { restoreAddress } = useExternalAddress({
    active: loaded && loadError === null,
    stateAddress,
    reviewAvailable,
    reviewMode,
    readingRef,
    groupsRef,
    updateReading,
    guard,
    setMode,
    setView,
    openPaper,
    defaultLibraryView,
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

  // The error screen needs the library layout: in the reading layout it would hide in the drawer.
  const isReading = reading.selected?.kind === 'paper' && !reviewMode && loadError === null;
  const drawerOpen = isReading && !slots.papersCollapsed;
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
      ...slots,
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
      slots,
      setPaperGenerating,
      paperListCache,
      importFiles,
    ],
  );

  // ---- Layout ------------------------------------------------------------------------------------------

  const rowRef = useRef<HTMLDivElement>(null);
  const defaultGroupId = (() => {
    const view = defaultLibraryView();
    return view?.kind === 'group' ? view.groupId : null;
  })();
  const openLibrary = useMemo(
    () => (defaultGroupId === null ? null : () => setView(groupView(defaultGroupId))),
    [defaultGroupId, setView],
  );
  const openTool = useCallback((tool: WorkspaceTool) => setView({ kind: 'tool', tool }), [setView]);
  const openTheme = useCallback(() => setThemeOpen(true), []);
  const middle = (
    <MiddleColumn
      loaded={loaded}
      loadError={loadError}
      onRetry={retryStart}
      reviewMode={reviewMode}
      view={reading.view}
      onOpenLibrary={openLibrary}
    />
  );
  const sidebar = (
    <SidebarColumn
      mode={mode}
      phase={phase}
      onSwitchMode={switchMode}
      reviewAvailable={reviewAvailable}
      view={reading.view}
      onOpenTool={openTool}
      onOpenTheme={openTheme}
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
