// Reading rules of the stored settings: each reader takes the raw stored string (null when absent or when
// the store failed) and gives a usable value, never throwing. Values written by older versions, by hand,
// or by another window may be anything; every reader falls back to its key's default.
//
// Numbers: a value is parsed as a plain decimal number. Unless a reader says otherwise, a value that is
// missing, zero or not a number gives the default and any other number (negative ones included) is
// clamped into the range. Flags compare the whole string.

// ---------------------------------------------------------------------------------------------------
// Building blocks

const decimalPattern = /^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\s*$/;

/** The stored text as a finite decimal number, or null ("0x10", "", "12px" and "Infinity" are not). */
export function parseStoredNumber(raw: string | null): number | null {
  if (raw === null || !decimalPattern.test(raw)) return null;
  const value = Number(raw);
  return Number.isFinite(value) ? value : null;
}

export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

interface NumberRule {
  fallback: number;
  min: number;
  max: number;
}

/** A number under the common rule: missing, zero or not a number gives `fallback`; others are clamped. */
export function readClampedNumber(raw: string | null, { fallback, min, max }: NumberRule): number {
  const value = parseStoredNumber(raw);
  return value === null || value === 0 ? fallback : clamp(value, min, max);
}

function clampedField(value: unknown, rule: NumberRule): number {
  return typeof value === 'number' && Number.isFinite(value) && value !== 0
    ? clamp(value, rule.min, rule.max)
    : rule.fallback;
}

/** Parsed JSON, or undefined when the text is absent or not JSON. */
function parseJson(raw: string | null): unknown {
  if (raw === null) return undefined;
  try {
    return JSON.parse(raw) as unknown;
  } catch {
    return undefined;
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isPositiveInteger(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value > 0;
}

function oneOf<T extends string>(values: readonly T[], raw: string | null, fallback: T): T {
  return values.find((value) => value === raw) ?? fallback;
}

// ---------------------------------------------------------------------------------------------------
// Session and connection

/** False only after a sign-out or refused renewal ("0"): then no silent renewal is tried at start. */
export function readSessionHintAllowsRenewal(raw: string | null): boolean {
  return raw !== '0';
}

/**
 * The service base URL from the stored desktop setting. Whatever is stored, the base is the service
 * origin; `rewrite` says the stored value differs (after trimming white space and trailing slashes) and
 * must be overwritten with the origin, which repairs stale development settings.
 */
export function normaliseApiBase(raw: string | null, serviceOrigin: string): { base: string; rewrite: boolean } {
  if (raw === null) return { base: serviceOrigin, rewrite: false };
  return { base: serviceOrigin, rewrite: raw.trim().replace(/\/+$/, '') !== serviceOrigin };
}

/** Time of the last forced reload after a failed chunk load; 0 when missing or unreadable. */
export function readChunkReloadAt(raw: string | null): number {
  return parseStoredNumber(raw) ?? 0;
}

// ---------------------------------------------------------------------------------------------------
// Appearance and language

export const modePreferences = ['light', 'dark', 'system'] as const;
export type ModePreference = (typeof modePreferences)[number];
export const readModePreference = (raw: string | null): ModePreference => oneOf(modePreferences, raw, 'system');

export const accents = ['blue', 'green', 'amber', 'coral', 'violet', 'ink'] as const;
export type Accent = (typeof accents)[number];
export const readAccent = (raw: string | null): Accent => oneOf(accents, raw, 'green');

export const uiThemes = ['paper', 'classic', 'liquid', 'aurum'] as const;
export type UiTheme = (typeof uiThemes)[number];
export const readUiTheme = (raw: string | null): UiTheme => oneOf(uiThemes, raw, 'paper');

export type Language = 'zh' | 'en';
export const readLanguage = (raw: string | null): Language => (raw === 'en' ? 'en' : 'zh');

// ---------------------------------------------------------------------------------------------------
// Workspace layout

const sidebarPercentRule = { fallback: 20, min: 14, max: 42 };

/**
 * Sidebar width in percent of the window. A positive stored percentage wins; otherwise a pixel width
 * from earlier versions is converted against the window width (less its 24-pixel frame); else 20.
 */
export function readSidebarPercent(
  rawPercent: string | null,
  rawLegacyPixels: string | null,
  windowWidth: number,
): number {
  const percent = parseStoredNumber(rawPercent);
  if (percent !== null && percent > 0) return clamp(percent, sidebarPercentRule.min, sidebarPercentRule.max);
  const pixels = parseStoredNumber(rawLegacyPixels);
  if (pixels === null || pixels === 0) return sidebarPercentRule.fallback;
  const converted = (pixels / Math.max(windowWidth - 24, 1)) * 100;
  return clamp(converted, sidebarPercentRule.min, sidebarPercentRule.max);
}

export const readPreviewWidth = (raw: string | null) => readClampedNumber(raw, { fallback: 560, min: 320, max: 980 });
export const readStudyWidth = (raw: string | null) => readClampedNumber(raw, { fallback: 440, min: 320, max: 760 });

/** Keeps the paper drawer inside the window: 260..min(720, window width − 64), never below 260. */
export function clampPaperDrawerWidth(width: number, windowWidth: number): number {
  return clamp(width, 260, Math.max(260, Math.min(720, windowWidth - 64)));
}

export function readPaperDrawerWidth(raw: string | null, windowWidth: number): number {
  return clampPaperDrawerWidth(readClampedNumber(raw, { fallback: 300, min: 260, max: 720 }), windowWidth);
}

/** Ids of the expanded groups; empty when missing or not a JSON array. Non-ids are skipped. */
export function readExpandedGroups(raw: string | null): Set<number> {
  const value = parseJson(raw);
  return new Set(Array.isArray(value) ? value.filter(isPositiveInteger) : []);
}

/** Column keys of the paper table, in display order. */
export const paperColumnKeys = [
  'filename',
  'title',
  'title_zh',
  'authors',
  'year',
  'journal',
  'doi',
  'source',
  'status',
] as const;
export type PaperColumnKey = (typeof paperColumnKeys)[number];
export const defaultPaperColumns: readonly PaperColumnKey[] = Object.freeze(['filename', 'title', 'year', 'status']);

// Earlier versions called the Chinese-title column "filename_zh".
const legacyChineseTitleColumn = 'filename_zh';

/**
 * The visible paper columns, in display order. "filename_zh" counts as "title_zh", unknown keys are
 * dropped, and an empty, missing or unreadable value gives the four default columns.
 */
export function readPaperColumns(raw: string | null): PaperColumnKey[] {
  const value = parseJson(raw);
  const stored = new Set(
    (Array.isArray(value) ? value : []).map((key) => (key === legacyChineseTitleColumn ? 'title_zh' : key)),
  );
  const visible = paperColumnKeys.filter((key) => stored.has(key));
  return visible.length > 0 ? visible : [...defaultPaperColumns];
}

/**
 * Stored column widths in pixels. Entries that are not positive numbers are skipped (the column then
 * uses its default width); a width stored under "filename_zh" moves to "title_zh" unless that has one.
 */
export function readPaperColumnWidths(raw: string | null): Record<string, number> {
  const value = parseJson(raw);
  const widths: Record<string, number> = {};
  if (!isPlainObject(value)) return widths;
  for (const [key, width] of Object.entries(value)) {
    if (typeof width === 'number' && Number.isFinite(width) && width > 0) widths[key] = width;
  }
  const legacy = widths[legacyChineseTitleColumn];
  if (legacy !== undefined && widths.title_zh === undefined) {
    widths.title_zh = legacy;
    delete widths[legacyChineseTitleColumn];
  }
  return widths;
}

/** The group a user opened last; only a canonical decimal safe positive integer counts. */
export function readLastGroup(raw: string | null): number | null {
  if (raw === null || !/^[1-9]\d*$/.test(raw)) return null;
  const id = Number(raw);
  return Number.isSafeInteger(id) ? id : null;
}

export const maxOpenReaderTabs = 12;

export interface ReaderSession {
  activePaperId: number;
  openPaperIds: number[];
}

/**
 * The open reader tabs. Without a positive integer `activePaperId` the whole value is ignored (null).
 * The open ids are reduced to distinct positive integers of which the last 12 are kept; an active id not
 * among them is appended after the last 11.
 */
export function readReaderSession(raw: string | null): ReaderSession | null {
  const value = parseJson(raw);
  if (!isPlainObject(value) || !isPositiveInteger(value.activePaperId)) return null;
  const activePaperId = value.activePaperId;
  const ids = [...new Set(Array.isArray(value.openPaperIds) ? value.openPaperIds.filter(isPositiveInteger) : [])];
  let openPaperIds = ids.slice(-maxOpenReaderTabs);
  if (!openPaperIds.includes(activePaperId)) {
    openPaperIds = [...ids.slice(-(maxOpenReaderTabs - 1)), activePaperId];
  }
  return { activePaperId, openPaperIds };
}

// ---------------------------------------------------------------------------------------------------
// Reader

export const readThumbnailsOpen = (raw: string | null): boolean => raw !== 'closed';
export const readAnnotationsOpen = (raw: string | null): boolean => raw === 'open';
export const readThumbnailsWidth = (raw: string | null) => readClampedNumber(raw, { fallback: 122, min: 84, max: 360 });
export const readAnnotationsWidth = (raw: string | null) =>
  readClampedNumber(raw, { fallback: 260, min: 200, max: 420 });

/** The reader's four mark colours, as stored. */
export const markColours = Object.freeze(['#c1121f', '#FFD400', '#00C68D', '#0055DA'] as const);
export type MarkColour = (typeof markColours)[number];

/** The last used mark colour; the second colour (yellow) when the stored one is not a mark colour. */
export function readMarkColour(raw: string | null): MarkColour {
  const wanted = raw?.trim().toLowerCase();
  return markColours.find((colour) => colour.toLowerCase() === wanted) ?? markColours[1];
}

export interface ReaderPosition {
  page: number;
  scrollTop: number;
  scale: number;
}

/** Where a paper was left: page ≥ 1 (whole pages), scrollTop ≥ 0, scale 0.5..3; default {1, 0, 1}. */
export function readReaderPosition(raw: string | null): ReaderPosition {
  const value = parseJson(raw);
  const stored = isPlainObject(value) ? value : {};
  return {
    page: Math.floor(clampedField(stored.page, { fallback: 1, min: 1, max: Number.MAX_SAFE_INTEGER })),
    scrollTop: clampedField(stored.scrollTop, { fallback: 0, min: 0, max: Number.MAX_VALUE }),
    scale: clampedField(stored.scale, { fallback: 1, min: 0.5, max: 3 }),
  };
}

// ---------------------------------------------------------------------------------------------------
// Literature search

export interface SmartSearchLayout {
  order: string[];
  hidden: string[];
}

/**
 * The launcher's platform order and hidden platforms, given the built-in order of the known ids.
 * Unknown ids are dropped, missing ids appended in built-in order; a missing or unreadable value gives
 * the built-in order with nothing hidden.
 */
export function readSmartSearchLayout(raw: string | null, builtInOrder: readonly string[]): SmartSearchLayout {
  const value = parseJson(raw);
  const stored = isPlainObject(value) ? value : {};
  const known = (list: unknown) => [
    ...new Set((Array.isArray(list) ? list : []).filter((id): id is string => builtInOrder.includes(id))),
  ];
  const order = known(stored.order);
  return { order: [...order, ...builtInOrder.filter((id) => !order.includes(id))], hidden: known(stored.hidden) };
}

// ---------------------------------------------------------------------------------------------------
// AI panels

/** The translation mode every workspace start writes, and the marker written with it. */
export const translationModeDefault = 'ai';
export const translationModeDefaultVersion = 'ai-20260927';

export const readTranslationAssist = (raw: string | null): boolean => raw === 'on';
export const readTranslationLayout = (raw: string | null): 'split' | 'stack' => (raw === 'stack' ? 'stack' : 'split');
export const readTranslationSourceHidden = (raw: string | null): boolean => raw === 'true';

/** Text size of AI text in percent: 100 when not a number; any number, zero included, is clamped 80..160. */
export function readFontScale(raw: string | null): number {
  const value = parseStoredNumber(raw);
  return value === null ? 100 : clamp(value, 80, 160);
}

export type ReviewPreviewWidth = { mode: 'fit'; percent: 100 } | { mode: 'custom'; percent: number };

/** Review preview width: "custom" keeps a percent clamped to 60..100 (86 when not a number); else fit. */
export function readReviewPreviewWidth(raw: string | null): ReviewPreviewWidth {
  const value = parseJson(raw);
  if (!isPlainObject(value) || value.mode !== 'custom') return { mode: 'fit', percent: 100 };
  const percent = value.percent;
  return {
    mode: 'custom',
    percent: typeof percent === 'number' && Number.isFinite(percent) ? clamp(percent, 60, 100) : 86,
  };
}

/** Review tool panel width: a positive number clamped to 300..520, otherwise 370. */
export function readReviewToolWidth(raw: string | null): number {
  const value = parseStoredNumber(raw);
  return value !== null && value > 0 ? clamp(value, 300, 520) : 370;
}

// ---------------------------------------------------------------------------------------------------
// Sharing

const shareSecretPattern = /^[A-Za-z0-9_-]{20,256}$/;

/** A share's stored secret, or null when it is not 20 to 256 characters of A–Z, a–z, 0–9, "-" and "_". */
export function readShareSecret(raw: string | null): string | null {
  return raw !== null && shareSecretPattern.test(raw) ? raw : null;
}
