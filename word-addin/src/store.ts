// The citation data of one Word document, kept as JSON in the document's add-in settings.

export const storeSettingKey = 'vmr.citationStore.v1';
export const defaultStyleId = 'china-national-standard-gb-t-7714-2015-numeric';
export const citationTagPrefix = 'VMR-CITE';
export const bibliographyTag = 'VMR-BIBLIOGRAPHY';
export const bibliographyTitle = '参考文献';
export const bibliographyPlaceholder = '（参考文献将在此自动生成）';
const maxTagLength = 64;

export type CslName = { given?: string; family?: string; literal?: string };
/** A CSL-JSON record as the pane stores it; fields beyond these are for the processor. */
export type CitationItem = {
  id: string;
  type?: string;
  title?: unknown;
  author?: CslName[];
  issued?: { 'date-parts'?: unknown[][]; literal?: unknown };
  'container-title'?: unknown;
  volume?: unknown;
  issue?: unknown;
  page?: unknown;
  DOI?: unknown;
  URL?: unknown;
  language?: unknown;
  [field: string]: unknown;
};

export type Alignment = 'left' | 'centered' | 'right' | 'justified';
export type IndentType = 'none' | 'firstLine' | 'hanging';

export type BibliographyFormat = {
  heading: string;
  headingLanguage: 'zh' | 'en';
  headingFontFamily: string;
  headingWesternFontFamily: string;
  headingFontSize: number;
  headingFontColor: string;
  headingBold: boolean;
  headingItalic: boolean;
  headingUnderline: boolean;
  headingAlignment: Alignment;
  headingLineSpacing: number;
  headingSpaceBefore: number;
  headingSpaceAfter: number;
  chineseFontFamily: string;
  westernFontFamily: string;
  fontSize: number;
  fontColor: string;
  bold: boolean;
  italic: boolean;
  underline: boolean;
  alignment: Alignment;
  lineSpacing: number;
  spaceBefore: number;
  spaceAfter: number;
  indentType: IndentType;
  indentSize: number;
  citationFontFamily: string;
  citationFontSize: number;
  citationFontColor: string;
  citationBold: boolean;
  citationItalic: boolean;
  citationUnderline: boolean;
  citationSuperscript: boolean;
  customTemplate: string;
};

export type CitationStore = {
  version: 1;
  styleId: string;
  locale: string;
  items: Record<string, CitationItem>;
  clusters: Record<string, { id: string }[]>;
  bibliographyFormat: BibliographyFormat;
};

type Loose = Record<string, unknown>;
const isObject = (value: unknown): value is Loose => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown, fallback: string) => (typeof value === 'string' ? value : fallback);
const flag = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);
const number = (value: unknown, fallback: number) =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;
const oneOf = <T extends string>(value: unknown, allowed: readonly T[], fallback: T): T =>
  allowed.includes(value as T) ? (value as T) : fallback;
const alignments = ['left', 'centered', 'right', 'justified'] as const;

/** The format of a stored value: defaults completed field by field, older field names taken over. */
export function completeFormat(stored: unknown): BibliographyFormat {
  const s: Loose = isObject(stored) ? stored : {};
  const chinese = text(s.chineseFontFamily, text(s.fontFamily, '宋体'));
  const western = text(s.westernFontFamily, 'Times New Roman');
  const fontSize = number(s.fontSize, 10.5);
  const heading = text(s.heading, '参考文献');
  const indentDefault: IndentType = s.hangingIndent === false ? 'none' : 'hanging';
  return {
    heading,
    headingLanguage: oneOf(s.headingLanguage, ['zh', 'en'], heading.toLowerCase() === 'references' ? 'en' : 'zh'),
    headingFontFamily: text(s.headingFontFamily, chinese),
    headingWesternFontFamily: text(s.headingWesternFontFamily, text(s.westernFontFamily, 'Times New Roman')),
    headingFontSize: number(s.headingFontSize, fontSize + 2),
    headingFontColor: text(s.headingFontColor, '#000000'),
    headingBold: flag(s.headingBold, true),
    headingItalic: flag(s.headingItalic, false),
    headingUnderline: flag(s.headingUnderline, false),
    headingAlignment: oneOf(s.headingAlignment, alignments, 'centered'),
    headingLineSpacing: number(s.headingLineSpacing, 1),
    headingSpaceBefore: number(s.headingSpaceBefore, 0),
    headingSpaceAfter: number(s.headingSpaceAfter, fontSize),
    chineseFontFamily: chinese,
    westernFontFamily: western,
    fontSize,
    fontColor: text(s.fontColor, '#000000'),
    bold: flag(s.bold, false),
    italic: flag(s.italic, false),
    underline: flag(s.underline, false),
    alignment: oneOf(s.alignment, alignments, 'justified'),
    lineSpacing: number(s.lineSpacing, 1.5),
    spaceBefore: number(s.spaceBefore, 0),
    spaceAfter: number(s.spaceAfter, 0),
    indentType: oneOf(s.indentType, ['none', 'firstLine', 'hanging'], indentDefault),
    indentSize: number(s.indentSize, 2),
    citationFontFamily: text(s.citationFontFamily, ''),
    citationFontSize: number(s.citationFontSize, 0),
    citationFontColor: text(s.citationFontColor, '#000000'),
    citationBold: flag(s.citationBold, false),
    citationItalic: flag(s.citationItalic, false),
    citationUnderline: false,
    citationSuperscript: flag(s.citationSuperscript, false),
    customTemplate: text(s.customTemplate, ''),
  };
}

export function defaultStore(): CitationStore {
  return { version: 1, styleId: defaultStyleId, locale: 'zh-CN', items: {}, clusters: {}, bibliographyFormat: completeFormat({}) };
}

/**
 * Reads a stored value (JSON text or an object). Unreadable values give the defaults; fields of the
 * wrong type keep their defaults, so a damaged field never takes the rest of the data with it.
 */
export function readStore(stored: unknown): CitationStore {
  let value: unknown = stored;
  if (typeof stored === 'string') {
    try {
      value = JSON.parse(stored);
    } catch {
      value = null;
    }
  }
  const store = defaultStore();
  if (!isObject(value)) return store;
  if (typeof value.styleId === 'string' && value.styleId !== '') store.styleId = value.styleId;
  if (typeof value.locale === 'string') store.locale = value.locale;
  if (isObject(value.items)) {
    for (const [id, item] of Object.entries(value.items)) if (isObject(item)) store.items[id] = { ...item, id };
  }
  if (isObject(value.clusters)) {
    for (const [id, cites] of Object.entries(value.clusters)) {
      if (!Array.isArray(cites)) continue;
      store.clusters[id] = cites
        .map((cite: unknown) => (isObject(cite) ? cite.id : cite))
        .filter((itemId): itemId is string | number => typeof itemId === 'string' || typeof itemId === 'number')
        .map((itemId) => ({ id: String(itemId) }));
    }
  }
  store.bibliographyFormat = completeFormat(value.bibliographyFormat);
  return store;
}

const clamp = (value: unknown, low: number, high: number, fallback: number) => {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) ? Math.min(high, Math.max(low, n)) : fallback;
};
const colour = (value: string) => (/^#[0-9a-fA-F]{6}$/.test(value) ? value : '#000000');

/** The format as it is saved: heading text by language, fonts filled in, numbers clamped, colours checked. */
export function cleanFormat(format: BibliographyFormat): BibliographyFormat {
  const markerSize = Number(format.citationFontSize);
  return {
    ...format,
    heading: format.headingLanguage === 'en' ? 'References' : '参考文献',
    headingFontFamily: format.headingFontFamily.trim() || '宋体',
    headingWesternFontFamily: format.headingWesternFontFamily.trim() || 'Times New Roman',
    chineseFontFamily: format.chineseFontFamily.trim() || '宋体',
    westernFontFamily: format.westernFontFamily.trim() || 'Times New Roman',
    headingFontSize: clamp(format.headingFontSize, 5, 36, 12.5),
    headingLineSpacing: clamp(format.headingLineSpacing, 1, 3, 1),
    headingSpaceBefore: clamp(format.headingSpaceBefore, 0, 72, 0),
    headingSpaceAfter: clamp(format.headingSpaceAfter, 0, 72, 10.5),
    fontSize: clamp(format.fontSize, 5, 24, 10.5),
    lineSpacing: clamp(format.lineSpacing, 1, 3, 1.5),
    spaceBefore: clamp(format.spaceBefore, 0, 72, 0),
    spaceAfter: clamp(format.spaceAfter, 0, 72, 0),
    indentSize: clamp(format.indentSize, 0, 10, 2),
    citationFontSize: markerSize === 0 ? 0 : clamp(format.citationFontSize, 5, 72, 10.5),
    headingFontColor: colour(format.headingFontColor),
    fontColor: colour(format.fontColor),
    citationFontColor: colour(format.citationFontColor),
    citationUnderline: false,
  };
}

/** The tag of a citation: "VMR-CITE:" and as many paper ids as fit in 64 characters, else "VMR-CITE". */
export function citationTag(paperIds: readonly (string | number)[]): string {
  let tag = '';
  for (const id of paperIds) {
    const next = `${tag === '' ? `${citationTagPrefix}:` : `${tag},`}${id}`;
    if (next.length > maxTagLength) break;
    tag = next;
  }
  return tag === '' ? citationTagPrefix : tag;
}

export const isCitationTag = (tag: string | null | undefined) =>
  tag === citationTagPrefix || (tag ?? '').startsWith(`${citationTagPrefix}:`);

/** The paper ids a citation's tag carries (only all-digit parts). */
export function tagPaperIds(tag: string): string[] {
  if (!tag.startsWith(`${citationTagPrefix}:`)) return [];
  return tag
    .slice(citationTagPrefix.length + 1)
    .split(',')
    .map((part) => part.trim())
    .filter((part) => /^\d+$/.test(part) && part.length <= 18);
}
