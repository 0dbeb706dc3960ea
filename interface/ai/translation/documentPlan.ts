// How a block manifest becomes the translated document: which blocks are left out, which captions travel
// with their figure or table, where the untouched reference list begins, and what each figure, equation
// and table is labelled. Pure, so the rules can be checked without a browser.
import type { CellAsset, TranslationBlock } from './records';

export type HeadingSize = 1 | 2 | 3;

export interface FigureItem {
  kind: 'figure';
  block: TranslationBlock;
  label: string;
  /** Markdown shown with the image, or null. */
  caption: string | null;
  captionAbove: boolean;
  /** For equations: the display width in em and the number shown under the image. */
  equation: { widthEm: number; number: string | null } | null;
  /** Width over height of the placeholder while the image loads. */
  aspect: number;
}

export interface TableItem {
  kind: 'table';
  block: TranslationBlock;
  header: string[];
  body: string[][];
  caption: string | null;
  /** Cells shown as an image of the source notation, keyed by `cellKey(row, column)` (row within `rows`). */
  cellAssets: Map<string, CellAsset>;
}

export type DocumentItem =
  | { kind: 'references-line' }
  | FigureItem
  | TableItem
  | { kind: 'references'; block: TranslationBlock; text: string; heading: HeadingSize | null }
  | { kind: 'heading'; block: TranslationBlock; size: HeadingSize; title: boolean }
  | { kind: 'paragraph'; block: TranslationBlock; style: 'body' | 'caption' | 'keywords' };

export const documentTexts = {
  referencesLine: '文末参考文献（原文）',
  sourceTable: '原文表格',
  sourceRegion: '原文图文区域',
  sourceFigure: '论文原图',
  equation: '公式',
} as const;

const droppedRoles: ReadonlySet<string> = new Set(['authors', 'publication_metadata']);
const regionRoles: ReadonlySet<string> = new Set(['complex_region', 'unclassified_graphic']);

export const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
export const cellKey = (row: number, column: number) => `${row}:${column}`;
export const headingSize = (level: number | undefined): HeadingSize => (level === undefined || level <= 1 ? 1 : level === 2 ? 2 : 3);

const isTable = (block: TranslationBlock) => block.type === 'table' || block.role === 'table';
const hasAsset = (block: TranslationBlock) => typeof block.asset === 'string' && block.asset !== '';
const isReferenceText = (block: TranslationBlock) => block.role === 'references' && (block.type === 'text' || block.type === 'heading');

/** The equation number without surrounding parentheses and blanks, or null when there is none. */
export function equationNumber(raw: string | undefined): string | null {
  const label = (raw ?? '').trim().replace(/^[(（\s]+/u, '').replace(/[)）\s]+$/u, '');
  return label === '' ? null : label;
}

export function figureLabel(block: TranslationBlock): string {
  if (block.role === 'equation') {
    const number = equationNumber(block.equation_label);
    return number === null ? documentTexts.equation : `${documentTexts.equation} (${number})`;
  }
  if (block.figure_label) return block.figure_label;
  if (block.role === 'table') return documentTexts.sourceTable;
  if (regionRoles.has(block.role)) return documentTexts.sourceRegion;
  return documentTexts.sourceFigure;
}

/** Caption blocks by the id or label of the figure or table that owns them. */
function attachedCaptions(blocks: TranslationBlock[]): { byOwner: Map<TranslationBlock, TranslationBlock[]>; attached: Set<TranslationBlock> } {
  const owners = new Map<string, TranslationBlock>();
  for (const block of blocks) {
    if (!hasAsset(block) && !isTable(block)) continue;
    if (!owners.has(block.id)) owners.set(block.id, block);
    if (block.figure_label && !owners.has(block.figure_label)) owners.set(block.figure_label, block);
  }
  const byOwner = new Map<TranslationBlock, TranslationBlock[]>();
  const attached = new Set<TranslationBlock>();
  for (const block of blocks) {
    if (block.role !== 'caption' || block.type !== 'text' || block.caption_for === undefined) continue;
    const owner = owners.get(block.caption_for);
    if (owner === undefined || owner === block) continue;
    byOwner.set(owner, [...(byOwner.get(owner) ?? []), block]);
    attached.add(block);
  }
  return { byOwner, attached };
}

const joinCaptions = (captions: TranslationBlock[]) => captions.map((caption) => caption.text).join('\n\n');

function figureItem(block: TranslationBlock, captions: TranslationBlock[]): FigureItem {
  const equation = block.role === 'equation';
  let caption: string | null = null;
  if (!equation && block.caption_in_image !== true) {
    if (captions.length > 0) caption = joinCaptions(captions);
    else {
      const parts = [block.figure_label, block.note].filter((part): part is string => typeof part === 'string' && part.trim() !== '');
      caption = parts.length > 0 ? parts.join('\n\n') : null;
    }
  }
  const measured = block.width !== undefined && block.height !== undefined && block.width > 0 && block.height > 0;
  return {
    kind: 'figure',
    block,
    label: figureLabel(block),
    caption,
    captionAbove: isTable(block),
    equation: equation ? { widthEm: clamp(block.width_em ?? 12, 1, 40), number: equationNumber(block.equation_label) } : null,
    aspect: measured ? block.width! / block.height! : equation ? 8 : 4 / 3,
  };
}

function tableItem(block: TranslationBlock, captions: TranslationBlock[]): TableItem {
  const rows = block.rows ?? [];
  const cellAssets = new Map<string, CellAsset>();
  for (const cell of block.cell_assets ?? []) {
    cellAssets.set(cellKey(cell.row, cell.column), { ...cell, width_em: clamp(cell.width_em ?? 4, 1, 20) });
  }
  const caption = captions.length > 0 ? joinCaptions(captions) : (block.figure_label ?? null);
  return { kind: 'table', block, header: rows[0] ?? [], body: rows.slice(1), caption: caption === '' ? null : caption, cellAssets };
}

/** A table cell's Markdown on one line. */
export const cellMarkdown = (cell: string) => cell.replace(/\s*\r?\n\s*/g, ' ');

export function planDocument(all: TranslationBlock[]): DocumentItem[] {
  const blocks = all.filter((block) => !droppedRoles.has(block.role));
  const { byOwner, attached } = attachedCaptions(blocks);
  const items: DocumentItem[] = [];
  let referencesSeen = false;
  for (const block of blocks) {
    if (attached.has(block)) continue;
    const captions = byOwner.get(block) ?? [];
    if (isReferenceText(block) && !referencesSeen) {
      referencesSeen = true;
      items.push({ kind: 'references-line' });
    }
    if (hasAsset(block)) items.push(figureItem(block, captions));
    else if (block.type === 'table' && (block.rows?.length ?? 0) > 0) items.push(tableItem(block, captions));
    else if (isReferenceText(block)) {
      const text = block.source_text?.trim() ? block.source_text : block.text;
      items.push({ kind: 'references', block, text, heading: block.type === 'heading' ? headingSize(block.level) : null });
    } else if (block.type === 'heading' || block.role === 'article_title') {
      items.push({ kind: 'heading', block, size: headingSize(block.level), title: block.role === 'article_title' });
    } else {
      const style = block.role === 'caption' ? 'caption' : block.role === 'keywords' ? 'keywords' : 'body';
      items.push({ kind: 'paragraph', block, style });
    }
  }
  return items;
}
