// Every key the interface keeps in the web view's storage. Parts refer to keys only through these names,
// so a key string appears once in the code base. "local" keys survive restarts; "session" keys live as
// long as the window (desktop) or tab (web). Reading rules live beside them in readers.ts.

export const storageKeys = Object.freeze({
  // Session and connection.
  accessToken: 'vmr.accessToken', // session; an in-memory copy is kept beside it
  refreshToken: 'vmr.refreshToken', // local, desktop only; never written on the web
  legacyToken: 'token', // local; never read, removed whenever the access token is set or cleared
  sessionHint: 'vmr.sessionHint', // local, web only; "1" after a token was stored, "0" after sign-out
  desktopApiBase: 'desktop.apiBase', // local, desktop; normalised back to the service origin on read
  // Shell.
  chunkReloadAt: 'vmr.chunkReloadAt', // session; ms since the epoch of the last forced reload
  dismissedAnnouncement: 'vmr.dismissed-announcement', // session; text of the closed announcement
  mode: 'vmr.mode', // local
  accent: 'vmr.accent', // local
  uiTheme: 'vmr.uiTheme', // local
  language: 'vmr.language', // local
  // Workspace layout.
  sidebarPercent: 'ws.sidebarPct', // local
  legacySidebarWidth: 'ws.sidebarW', // local; pixels, read when the percentage is unusable, never written
  previewWidth: 'ws.rightW', // local
  studyWidth: 'ws.studyW', // local
  paperDrawerWidth: 'ws.papersW', // local
  expandedGroups: 'ws.expandedGroups', // local
  paperColumns: 'ws.paperCols', // local
  paperColumnWidths: 'ws.paperColW', // local
  // Reader.
  readerThumbnails: 'reader.thumbnails', // local
  readerAnnotations: 'reader.annotations', // local
  readerThumbnailsWidth: 'reader.thumbnailsWidth', // local
  readerAnnotationsWidth: 'reader.annotationsWidth', // local
  readerMarkColor: 'reader.markColor.v1', // local
  // Literature search.
  smartSearchLayout: 'smartSearch.layout.v1', // local
  // AI panels.
  translationMode: 'vmr.translationMode', // local; its change events from other windows are watched
  translationModeDefaultVersion: 'vmr.translationModeDefaultVersion', // local
  translationAssist: 'vmr.translationAssist', // local
  translationFontScale: 'vmr.translationFontScale', // local
  summaryFontScale: 'vmr.summaryFontScale', // local
  translationLayout: 'vmr.translationLayout', // local
  translationSourceHidden: 'vmr.translationSourceHidden', // local
  reviewPreviewWidth: 'vmr.review.preview-width', // local
  reviewToolWidth: 'vmr.review.tool-width', // local
} as const);

export type StorageKeyName = keyof typeof storageKeys;

/** Keys that carry an id. Each builder takes the id and returns the key. */
export const storageKeyTemplates = Object.freeze({
  /** local: decimal id of the group that user opened last. */
  lastGroup: (userId: number | string) => `vmr.workspace.lastGroup.v1.${userId}`,
  /** session: JSON {activePaperId, openPaperIds} of that user's open reader tabs. */
  readerSession: (userId: number | string) => `vmr.workspace.reader.v1.${userId}`,
  /** session: JSON {page, scrollTop, scale} of the paper's reading position. */
  readerPosition: (paperId: number | string) => `reader.paper.${paperId}.position`,
  /** session: the share's secret, as taken from the share link. */
  shareSecret: (publicId: string) => `vmr.share.secret.${publicId}`,
});
