// Every call into Word goes through this module. Each operation queues its commands in one request
// context and synchronises explicitly a fixed number of times, whatever the number of citations:
// in Word each sync is a round trip to the host process.
import type { BibliographyFormat } from './store';
import { bibliographyPlaceholder, bibliographyTag, bibliographyTitle, isCitationTag } from './store';

/* The part of the Word API the pane uses (requirement set WordApi 1.3 where noted). */
type Loadable = { load(properties?: string): unknown };
export type WordFont = Loadable & {
  name: string;
  size: number;
  color: string;
  bold: boolean;
  italic: boolean;
  underline: string;
  superscript: boolean;
  subscript: boolean;
  [other: string]: unknown;
};
type WordParagraph = Loadable & {
  font: WordFont;
  alignment: string;
  lineSpacing: number;
  spaceBefore: number;
  spaceAfter: number;
  leftIndent: number;
  rightIndent: number;
  firstLineIndent: number;
  insertContentControl(): WordContentControl;
  insertText(text: string, where: string): WordRange;
};
type WordRange = Loadable & { font: WordFont; insertContentControl(): WordContentControl; parentContentControlOrNullObject: WordContentControl; insertText(text: string, where: string): WordRange };
export type WordContentControl = Loadable & {
  isNullObject: boolean;
  tag: string;
  title: string;
  text: string;
  appearance: string;
  cannotDelete: boolean;
  font: WordFont;
  paragraphs: Loadable & { items: WordParagraph[]; getFirst(): WordParagraph };
  insertText(text: string, where: string): WordRange;
  insertParagraph(text: string, where: string): WordParagraph;
  delete(keepContent: boolean): void;
  select(): void;
};
type WordContext = {
  document: {
    getSelection(): WordRange;
    contentControls: Loadable & { items: WordContentControl[] };
    body: { insertBreak(kind: string, where: string): void; insertParagraph(text: string, where: string): WordParagraph };
  };
  sync(): Promise<void>;
};
type WordHost = { run<T>(work: (context: WordContext) => Promise<T>): Promise<T> };
type OfficeSettings = {
  get(name: string): unknown;
  set(name: string, value: unknown): void;
  saveAsync(callback: (result: { status: string; error?: { message?: string } }) => void): void;
};
type OfficeHost = {
  context?: {
    document?: { settings?: OfficeSettings };
    requirements?: { isSetSupported(name: string, version?: string): boolean };
    ui?: { openBrowserWindow(url: string): void };
    diagnostics?: { platform?: string; version?: string };
    officeTheme?: { bodyBackgroundColor?: string };
  };
};

const wordHost = () => (globalThis as { Word?: WordHost }).Word;
export const officeHost = () => (globalThis as { Office?: OfficeHost }).Office;
export const notInWord = '请在 Word 中使用';

export class WordError extends Error {}

function run<T>(work: (context: WordContext) => Promise<T>): Promise<T> {
  const host = wordHost();
  if (host === undefined) return Promise.reject(new WordError(notInWord));
  return host.run(work);
}

export const supportsWordApi13 = () => officeHost()?.context?.requirements?.isSetSupported('WordApi', '1.3') === true;

/* Document settings: the citation store. */
export function readSetting(name: string): unknown {
  return officeHost()?.context?.document?.settings?.get(name) ?? null;
}
export function saveSetting(name: string, value: unknown): Promise<void> {
  const settings = officeHost()?.context?.document?.settings;
  if (settings === undefined) return Promise.reject(new WordError(notInWord));
  settings.set(name, value);
  return new Promise((resolve, reject) =>
    settings.saveAsync((result) =>
      result.status === 'succeeded' ? resolve() : reject(new WordError(result.error?.message || '保存引用数据失败')),
    ),
  );
}

export type ControlInfo = { tag: string; title: string; text: string };

/** Every content control in document order. One round trip. */
export function readControls(): Promise<ControlInfo[]> {
  return run(async (context) => {
    const controls = context.document.contentControls;
    controls.load('items/tag,items/title,items/text');
    await context.sync();
    return controls.items.map((control) => ({ tag: control.tag ?? '', title: control.title ?? '', text: control.text ?? '' }));
  });
}

/**
 * Inserts "…" at the end of the selection, wrapped in a citation control. With WordApi 1.3 the
 * insertion is refused inside an existing citation or the bibliography. Two round trips.
 */
export function insertCitationControl(tag: string, clusterId: string): Promise<void> {
  return run(async (context) => {
    const selection = context.document.getSelection();
    if (supportsWordApi13()) {
      const enclosing = selection.parentContentControlOrNullObject;
      enclosing.load('tag');
      await context.sync();
      if (!enclosing.isNullObject && isCitationTag(enclosing.tag))
        throw new WordError('光标在已有引用内，请把光标移到引用标记之后再插入');
      if (!enclosing.isNullObject && enclosing.tag === bibliographyTag)
        throw new WordError('光标在参考文献列表内，请把光标移到正文后再插入');
    }
    const control = selection.insertText('…', 'End').insertContentControl();
    control.tag = tag;
    control.title = clusterId;
    control.appearance = 'BoundingBox';
    control.cannotDelete = false;
    await context.sync();
  });
}

/** Removes the controls with these titles, keeping their text. Two round trips. */
export function removeControls(titles: readonly string[]): Promise<void> {
  const wanted = new Set(titles);
  return run(async (context) => {
    const controls = context.document.contentControls;
    controls.load('items/title,items/tag');
    await context.sync();
    for (const control of controls.items) if (isCitationTag(control.tag) && wanted.has(control.title)) control.delete(true);
    await context.sync();
  });
}

/** Selects the citation control with this title. Two round trips. */
export function selectControl(title: string): Promise<void> {
  return run(async (context) => {
    const controls = context.document.contentControls;
    controls.load('items/title');
    await context.sync();
    controls.items.find((control) => control.title === title)?.select();
    await context.sync();
  });
}

/* Formats. */
const alignmentNames = { left: 'Left', centered: 'Centered', right: 'Right', justified: 'Justified' } as const;

function setFontNames(font: WordFont, main: string, eastAsian: string, western: string) {
  font.name = main;
  font.nameEastAsia = eastAsian;
  font.nameAscii = western;
  font.nameOther = western;
}

export function applyMarkerFormat(font: WordFont, format: BibliographyFormat) {
  if (format.citationFontFamily !== '') setFontNames(font, format.citationFontFamily, format.citationFontFamily, format.citationFontFamily);
  if (format.citationFontSize > 0) font.size = format.citationFontSize;
  font.color = format.citationFontColor;
  font.bold = format.citationBold;
  font.italic = format.citationItalic;
  font.underline = 'None';
  font.subscript = false;
  font.superscript = format.citationSuperscript;
}

export function applyHeadingFormat(paragraph: WordParagraph, format: BibliographyFormat) {
  const main = format.headingLanguage === 'en' ? format.headingWesternFontFamily : format.headingFontFamily;
  setFontNames(paragraph.font, main, format.headingFontFamily, format.headingWesternFontFamily);
  paragraph.font.size = format.headingFontSize;
  paragraph.font.color = format.headingFontColor;
  paragraph.font.bold = format.headingBold;
  paragraph.font.italic = format.headingItalic;
  paragraph.font.underline = format.headingUnderline ? 'Single' : 'None';
  paragraph.alignment = alignmentNames[format.headingAlignment];
  paragraph.lineSpacing = 12 * format.headingLineSpacing;
  paragraph.spaceBefore = format.headingSpaceBefore;
  paragraph.spaceAfter = format.headingSpaceAfter;
  paragraph.leftIndent = 0;
  paragraph.rightIndent = 0;
  paragraph.firstLineIndent = 0;
}

export function applyEntryFormat(paragraph: WordParagraph, format: BibliographyFormat) {
  setFontNames(paragraph.font, format.chineseFontFamily, format.chineseFontFamily, format.westernFontFamily);
  paragraph.font.size = format.fontSize;
  paragraph.font.color = format.fontColor;
  paragraph.font.bold = format.bold;
  paragraph.font.italic = format.italic;
  paragraph.font.underline = format.underline ? 'Single' : 'None';
  paragraph.lineSpacing = 12 * format.lineSpacing;
  paragraph.spaceBefore = format.spaceBefore;
  paragraph.spaceAfter = format.spaceAfter;
  paragraph.alignment = alignmentNames[format.alignment];
  paragraph.rightIndent = 0;
  const indent = format.fontSize * format.indentSize;
  paragraph.leftIndent = format.indentType === 'hanging' ? indent : 0;
  paragraph.firstLineIndent = format.indentType === 'firstLine' ? indent : format.indentType === 'hanging' ? -indent : 0;
}

export const superscriptFailure = 'Word 未能应用正文引用上标格式，请重新打开文档后重试';

/** Reads back the markers' superscript, sets it again where Word lost it, and checks once more. */
async function verifySuperscript(context: WordContext, markers: WordContentControl[], format: BibliographyFormat) {
  if (markers.length === 0) return;
  const wrong = (control: WordContentControl) =>
    control.font.superscript !== format.citationSuperscript || control.font.subscript !== false;
  for (const control of markers) control.font.load('superscript,subscript');
  await context.sync();
  const again = markers.filter(wrong);
  if (again.length === 0) return;
  for (const control of again) {
    control.font.subscript = false;
    control.font.superscript = format.citationSuperscript;
    control.font.load('superscript,subscript');
  }
  await context.sync();
  if (again.some(wrong)) throw new WordError(superscriptFailure);
}

export type RefreshPlan = {
  /** The citation list in document order, from the controls' titles; null stops the refresh. */
  render(titles: string[]): Promise<{ markers: Record<string, string>; entries: string[] } | null>;
  heading: string;
  format: BibliographyFormat;
  onlyChanged: boolean;
};

const compact = (text: string) => text.replace(/\s+/g, '');

/**
 * Rewrites markers and the bibliography. At most five round trips: read the controls, write (with
 * the marker read-back), and the superscript check's second pass.
 */
export function refreshDocument(plan: RefreshPlan): Promise<void> {
  return run(async (context) => {
    const controls = context.document.contentControls;
    controls.load('items/tag,items/title,items/text');
    await context.sync();
    const citations = controls.items.filter((control) => isCitationTag(control.tag));
    let bibliography = controls.items.find((control) => control.tag === bibliographyTag) ?? null;
    const rendered = await plan.render(citations.map((control) => control.title));
    if (rendered === null) return;
    const cited = citations.filter((control) => rendered.markers[control.title] !== undefined);
    if (cited.length === 0 && bibliography === null) return;
    let bibliographyText: string | null = bibliography?.text ?? null;
    if (bibliography === null) {
      context.document.body.insertBreak('Page', 'End');
      bibliography = context.document.body.insertParagraph(bibliographyPlaceholder, 'End').insertContentControl();
      bibliography.tag = bibliographyTag;
      bibliography.title = bibliographyTitle;
      bibliography.appearance = 'Hidden';
      bibliographyText = bibliographyPlaceholder;
    }
    const written: WordContentControl[] = [];
    for (const control of cited) {
      const marker = rendered.markers[control.title] ?? '';
      if (plan.onlyChanged && control.text === marker) continue;
      applyMarkerFormat(control.insertText(marker, 'Replace').font, plan.format);
      written.push(control);
    }
    const heading = plan.heading === '' ? bibliographyTitle : plan.heading;
    const unchanged =
      plan.onlyChanged && rendered.entries.length > 0 && compact(bibliographyText ?? '') === compact(heading + rendered.entries.join(''));
    if (!unchanged) {
      bibliography.appearance = 'Hidden';
      bibliography.insertText(heading, 'Replace');
      applyHeadingFormat(bibliography.paragraphs.getFirst(), plan.format);
      const lines = rendered.entries.length > 0 ? rendered.entries : [bibliographyPlaceholder];
      for (const line of lines) applyEntryFormat(bibliography.insertParagraph(line, 'End'), plan.format);
    }
    await verifySuperscript(context, written, plan.format);
    await context.sync();
  });
}

/** Applies the marker format to every citation, with the superscript check. */
export function reformatMarkers(format: BibliographyFormat): Promise<void> {
  return run(async (context) => {
    const controls = context.document.contentControls;
    controls.load('items/tag');
    await context.sync();
    const markers = controls.items.filter((control) => isCitationTag(control.tag));
    for (const control of markers) applyMarkerFormat(control.font, format);
    await verifySuperscript(context, markers, format);
    await context.sync();
  });
}

/** Heading text and format on the bibliography's first paragraph, the entry format on the others. */
export function reformatBibliography(heading: string, format: BibliographyFormat): Promise<void> {
  return run(async (context) => {
    const controls = context.document.contentControls;
    controls.load('items/tag');
    await context.sync();
    const bibliography = controls.items.find((control) => control.tag === bibliographyTag);
    if (bibliography === undefined) return;
    const paragraphs = bibliography.paragraphs;
    paragraphs.load('items');
    await context.sync();
    paragraphs.items.forEach((paragraph, index) => {
      if (index === 0) {
        paragraph.insertText(heading, 'Replace');
        applyHeadingFormat(paragraph, format);
      } else {
        applyEntryFormat(paragraph, format);
      }
    });
    await context.sync();
  });
}
