// The reader's remembered settings: panel states and widths, the mark colour and each paper's reading
// position, read and written through the safe storage helpers.
import {
  readAnnotationsOpen,
  readAnnotationsWidth,
  readLocal,
  readMarkColour,
  readReaderPosition,
  readSession,
  readThumbnailsOpen,
  readThumbnailsWidth,
  storageKeys,
  storageKeyTemplates,
  writeLocal,
  writeSession,
  type ReaderPosition,
} from '../foundation/storage';

export const defaultPosition: ReaderPosition = Object.freeze({ page: 1, scrollTop: 0, scale: 1 });
export const thumbnailsWidthRange = { min: 84, max: 360, fallback: 122 } as const;
export const annotationsWidthRange = { min: 200, max: 420, fallback: 260 } as const;
/** Below this window width the two side panels are not open together. */
export const narrowWindowWidth = 1280;

export function loadPosition(paperId: number, embedded: boolean): ReaderPosition {
  if (embedded) return { ...defaultPosition };
  return readReaderPosition(readSession(storageKeyTemplates.readerPosition(paperId)));
}

export function savePosition(paperId: number, position: ReaderPosition): void {
  writeSession(storageKeyTemplates.readerPosition(paperId), JSON.stringify(position));
}

export interface PanelState {
  thumbnails: boolean;
  annotations: boolean;
}

/** The panels' open states at start; on a narrow window the annotations open only without thumbnails. */
export function loadPanels(embedded: boolean, windowWidth: number): PanelState {
  if (embedded) return { thumbnails: false, annotations: false };
  const thumbnails = readThumbnailsOpen(readLocal(storageKeys.readerThumbnails));
  const annotations = readAnnotationsOpen(readLocal(storageKeys.readerAnnotations));
  return { thumbnails, annotations: annotations && (windowWidth >= narrowWindowWidth || !thumbnails) };
}

export function savePanels(state: PanelState): void {
  writeLocal(storageKeys.readerThumbnails, state.thumbnails ? 'open' : 'closed');
  writeLocal(storageKeys.readerAnnotations, state.annotations ? 'open' : 'closed');
}

export const loadThumbnailsWidth = () => readThumbnailsWidth(readLocal(storageKeys.readerThumbnailsWidth));
export const loadAnnotationsWidth = () => readAnnotationsWidth(readLocal(storageKeys.readerAnnotationsWidth));
export const saveThumbnailsWidth = (width: number) => writeLocal(storageKeys.readerThumbnailsWidth, String(Math.round(width)));
export const saveAnnotationsWidth = (width: number) =>
  writeLocal(storageKeys.readerAnnotationsWidth, String(Math.round(width)));
export const loadMarkColour = (): string => readMarkColour(readLocal(storageKeys.readerMarkColor));
export const saveMarkColour = (colour: string) => writeLocal(storageKeys.readerMarkColor, colour);
