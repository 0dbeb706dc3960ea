// The hand-off slots between the reader and the study panels (snippet, chat selection, citation target,
// study tab), the translation preferences and the paper drawer. A new selection empties the slots,
// goes back to the summary tab and closes the drawer.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  readLocal,
  readTranslationAssist,
  storageKeys,
  translationModeDefault,
  translationModeDefaultVersion,
  writeLocal,
} from '../../foundation/storage';
import type { ChatSelection, CitationTarget, Snippet, StudyTab } from './context';

/** Translation mode at every start: "ai", with the marker that the default was applied. */
function startTranslationMode(): string {
  if (readLocal(storageKeys.translationModeDefaultVersion) !== translationModeDefaultVersion) {
    writeLocal(storageKeys.translationModeDefaultVersion, translationModeDefaultVersion);
  }
  writeLocal(storageKeys.translationMode, translationModeDefault);
  return translationModeDefault;
}

export function useStudySlots(selectionKey: string) {
  const [snippet, setSnippet] = useState<Snippet | null>(null);
  const [chatSelection, setChatSelection] = useState<ChatSelection | null>(null);
  const [citationTarget, setCitationTarget] = useState<CitationTarget | null>(null);
  const [studyTab, setStudyTab] = useState<StudyTab>('summary');
  const [translationMode, setTranslationModeState] = useState(startTranslationMode);
  const [translationAssistEnabled, setTranslationAssistState] = useState(() =>
    readTranslationAssist(readLocal(storageKeys.translationAssist)),
  );
  const [papersCollapsed, setPapersCollapsed] = useState(true);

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
  const togglePapers = useCallback(() => setPapersCollapsed((collapsed) => !collapsed), []);
  const closePapers = useCallback(() => setPapersCollapsed(true), []);

  // One object per change of a slot, so the workspace context changes only when a slot does.
  const slots = useMemo(
    () => ({
      snippet,
      setSnippet,
      chatSelection,
      setChatSelection,
      citationTarget,
      setCitationTarget,
      studyTab,
      setStudyTab,
      translationMode,
      setTranslationMode,
      translationAssistEnabled,
      setTranslationAssistEnabled,
      papersCollapsed,
      togglePapers,
      closePapers,
    }),
    [
      snippet,
      chatSelection,
      citationTarget,
      studyTab,
      translationMode,
      setTranslationMode,
      translationAssistEnabled,
      setTranslationAssistEnabled,
      papersCollapsed,
      togglePapers,
      closePapers,
    ],
  );
  return { slots, setPapersCollapsed };
}
