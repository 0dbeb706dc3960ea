// What the reader offers on selected text and on its marks: the selection toolbar (marks, a note, a
// translation card, asking the chat, copying), the delete button of a clicked mark, and keeping the
// toolbar inside the window.
import {
  type Dispatch,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
  type SetStateAction,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
} from 'react';
import { api, isAbortError } from '../foundation/api';
import type { WorkspaceContextValue } from '../library/workspace/context';
import {
  createAnnotations,
  hitAnnotation,
  type Annotation,
  type AnnotationKind,
  type MarkRequest,
  type SelectionPage,
} from './annotations';
import { placeToolbar } from './geometry';
import type { PageStack } from './pageStack';
import { copyText, randomId, translationOf } from './readerHelpers';
import { chatSelectionOf, readSelection, snapSelectionEnd, type PageBox, type SelectionRecord } from './selection';
import { loadMarkColour, saveMarkColour } from './settings';
import { chooseSnippetMode } from './snippetMode';
import type { TranslationCard } from './SelectionToolbar';

const copiedDuration = 1400;

interface Toolbar {
  record: SelectionRecord;
  x: number;
  y: number;
  above: boolean;
}

export interface SelectionToolsOptions {
  columnRef: RefObject<HTMLDivElement | null>;
  stackRef: RefObject<PageStack | null>;
  embedded: boolean;
  uploaded: boolean;
  paperId: number;
  annotations: readonly Annotation[];
  setAnnotations: Dispatch<SetStateAction<Annotation[]>>;
  workspace: Pick<
    WorkspaceContextValue,
    'studyTab' | 'setStudyTab' | 'setSnippet' | 'refreshUsage' | 'translationAssistEnabled' | 'setChatSelection'
  >;
  openAnnotationsPanel: (open: boolean) => void;
}

export function useSelectionTools(options: SelectionToolsOptions) {
  const { columnRef, stackRef, embedded, uploaded, paperId, annotations, setAnnotations, workspace } = options;
  const { studyTab, setStudyTab, setSnippet, refreshUsage, translationAssistEnabled, setChatSelection } = workspace;

  const [markColour, setMarkColour] = useState(loadMarkColour);
  const [toolbar, setToolbar] = useState<Toolbar | null>(null);
  const toolbarRef = useRef<HTMLDivElement>(null);
  const [noteOpen, setNoteOpen] = useState(false);
  const [noteText, setNoteText] = useState('');
  const [card, setCard] = useState<TranslationCard | null>(null);
  const translationSeq = useRef(0);
  const [copied, setCopied] = useState(false);
  const [storing, setStoring] = useState(false);
  const storingRef = useRef(false);
  const [deleteButton, setDeleteButton] = useState<{ annotation: Annotation; x: number; y: number } | null>(null);

  const closeSelectionUi = useCallback(() => {
    translationSeq.current += 1;
    setToolbar(null);
    setNoteOpen(false);
    setNoteText('');
    setCard(null);
    setCopied(false);
    setDeleteButton(null);
  }, []);

  const pageBoxes = useCallback(
    (): PageBox[] => (stackRef.current?.elements() ?? []).map((element, index) => ({ page: index + 1, element })),
    [stackRef],
  );

  const selectionPages = (selection: SelectionRecord): SelectionPage[] =>
    [...selection.byPage.entries()].map(([page, rects]) => {
      const element = stackRef.current?.element(page);
      const aspect = element !== undefined && element.clientWidth > 0 ? element.clientHeight / element.clientWidth : 1.3;
      return { page, rects, aspect };
    });

  const translate = useCallback(
    (selection: SelectionRecord) => {
      const text = selection.translationText;
      if (studyTab === 'translate') {
        setSnippet({ id: Date.now(), text });
        return true;
      }
      const seq = ++translationSeq.current;
      const mode = chooseSnippetMode(text);
      setCard({ text, state: 'pending' });
      setNoteOpen(false);
      api.translateSnippet(text, mode).then(
        (answer) => {
          const result = translationOf(answer);
          if (seq !== translationSeq.current || result === null || result.mode !== mode) return;
          setCard({ text, state: 'done', result: result.text });
          if (mode === 'ai') refreshUsage();
        },
        (failure: unknown) => {
          if (seq !== translationSeq.current || isAbortError(failure)) return;
          const message = failure instanceof Error && failure.message.trim() !== '' ? failure.message : '翻译失败，请稍后重试';
          setCard({ text, state: 'failed', message });
        },
      );
      return false;
    },
    [studyTab, setSnippet, refreshUsage],
  );

  // A change of the study tab drops any running toolbar translation.
  useEffect(() => {
    translationSeq.current += 1;
    setCard(null);
  }, [studyTab]);

  const onMouseUp = (event: ReactMouseEvent<HTMLDivElement>) => {
    const column = columnRef.current;
    if (embedded || column === null || event.button !== 0) return;
    const plainClick = !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey && event.detail === 1;
    const current = window.getSelection();
    if (
      plainClick &&
      current !== null &&
      current.rangeCount === 1 &&
      !current.isCollapsed &&
      current.anchorNode !== null &&
      current.focusNode !== null &&
      column.contains(current.anchorNode) &&
      column.contains(current.focusNode) &&
      event.target instanceof Element
    ) {
      snapSelectionEnd(current, event.target, event.clientX, event.clientY);
    }
    const selection = readSelection(column, pageBoxes());
    if (selection === null) return;
    closeSelectionUi();
    const place = placeToolbar(selection.bounds, window.innerWidth, window.innerHeight);
    setToolbar({ record: selection, ...place });
    if (translationAssistEnabled) translate(selection);
  };

  const onClick = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (embedded) return;
    const selected = window.getSelection();
    if (selected !== null && !selected.isCollapsed) return;
    const hit = pageBoxes().find(({ element }) => {
      const box = element.getBoundingClientRect();
      return event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
    });
    if (hit === undefined) {
      setDeleteButton(null);
      return;
    }
    const box = hit.element.getBoundingClientRect();
    const x = (event.clientX - box.left) / box.width;
    const y = (event.clientY - box.top) / box.height;
    const annotation = hitAnnotation(annotations, hit.page, x, y);
    setDeleteButton(annotation === null ? null : { annotation, x: event.clientX, y: event.clientY + 6 });
  };

  // A press outside the toolbar and the delete button closes them and clears the selection.
  useEffect(() => {
    if (toolbar === null && deleteButton === null) return undefined;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target !== null && toolbarRef.current?.contains(target)) return;
      if (target instanceof Element && target.closest('.rd-delete-button') !== null) return;
      closeSelectionUi();
      window.getSelection()?.removeAllRanges();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [toolbar, deleteButton, closeSelectionUi]);

  const finishSelection = () => {
    closeSelectionUi();
    window.getSelection()?.removeAllRanges();
  };

  // One store at a time: a second click while marks are on their way would store them twice.
  const storeMarks = async (request: MarkRequest): Promise<Annotation[]> => {
    if (toolbar === null || !uploaded || storingRef.current) return [];
    storingRef.current = true;
    setStoring(true);
    try {
      const created = await createAnnotations(paperId, selectionPages(toolbar.record), request);
      if (created.length > 0) setAnnotations((list) => [...list, ...created]);
      return created;
    } finally {
      storingRef.current = false;
      setStoring(false);
    }
  };

  const mark = async (kind: AnnotationKind, colour: string) => {
    if (toolbar === null || !uploaded || storingRef.current) return;
    if (colour !== markColour) {
      setMarkColour(colour);
      saveMarkColour(colour);
    }
    await storeMarks({ kind, color: colour, text: toolbar.record.text });
    finishSelection();
  };

  const saveNote = async () => {
    const comment = noteText.trim();
    if (toolbar === null || comment === '' || !uploaded || storingRef.current) return;
    const created = await storeMarks({ kind: 'note', color: markColour, text: toolbar.record.text, comment });
    if (created.length > 0) options.openAnnotationsPanel(true);
    finishSelection();
  };

  const ask = () => {
    if (toolbar === null) return;
    setChatSelection(chatSelectionOf(toolbar.record, paperId, randomId()));
    setStudyTab('chat');
    finishSelection();
  };

  const onTranslateButton = () => {
    if (toolbar === null) return;
    if (translate(toolbar.record)) finishSelection();
  };

  const copy = async () => {
    if (toolbar === null) return;
    await copyText(toolbar.record.text);
    setCopied(true);
    window.setTimeout(() => setCopied(false), copiedDuration);
  };

  const openNote = () => {
    translationSeq.current += 1;
    setCard(null);
    setNoteOpen(true);
  };

  const removeAnnotation = async (annotation: Annotation) => {
    setDeleteButton(null);
    try {
      await api.deleteAnnotation(annotation.id);
      setAnnotations((list) => list.filter((item) => item.id !== annotation.id));
    } catch {
      // The mark stays where it was.
    }
  };

  // Keeps an open translation card's toolbar inside the window.
  useLayoutEffect(() => {
    const element = toolbarRef.current;
    if (element === null || card === null) return undefined;
    const fit = () => {
      const box = element.getBoundingClientRect();
      let dx = 0;
      let dy = 0;
      if (box.left < 8) dx = 8 - box.left;
      else if (box.right > window.innerWidth - 8) dx = window.innerWidth - 8 - box.right;
      if (box.top < 8) dy = 8 - box.top;
      else if (box.bottom > window.innerHeight - 8) dy = window.innerHeight - 8 - box.bottom;
      element.style.translate = dx !== 0 || dy !== 0 ? `${dx}px ${dy}px` : '';
    };
    fit();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(fit);
    observer?.observe(element);
    window.addEventListener('resize', fit);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', fit);
    };
  }, [card]);

  return {
    closeSelectionUi,
    onMouseUp,
    onClick,
    toolbar,
    toolbarRef,
    markColour,
    storing,
    noteOpen,
    noteText,
    setNoteText,
    setNoteOpen,
    card,
    copied,
    deleteButton,
    mark,
    saveNote,
    ask,
    onTranslateButton,
    copy,
    openNote,
    removeAnnotation,
  };
}
