// Annotations: the marks a reader keeps on a paper's pages, stored by the service and anchored to a page
// by rectangles in page fractions so that they fit the page at any zoom.
import { api } from '../foundation/api';
import { markColours } from '../foundation/storage/readers';
import { clampToPage, mergeLineBoxes, type PageRect } from './geometry';

export type AnnotationKind = 'highlight' | 'underline' | 'strikethrough' | 'note';
export const annotationKinds: readonly AnnotationKind[] = ['highlight', 'underline', 'strikethrough', 'note'];

export interface Annotation {
  id: number;
  page: number;
  kind: AnnotationKind;
  color: string;
  rects: PageRect[];
  text: string;
  comment: string | null;
}

export const kindLabels: Record<AnnotationKind, string> = {
  highlight: '高亮',
  underline: '下划线',
  strikethrough: '删除线',
  note: '注释',
};

/** The mark colours in toolbar order with their names ("<name>高亮" is the swatch title). */
export const markColourNames: readonly { value: (typeof markColours)[number]; name: string }[] = [
  { value: markColours[0], name: '红色' },
  { value: markColours[1], name: '黄色' },
  { value: markColours[2], name: '绿色' },
  { value: markColours[3], name: '蓝色' },
];

/** Notes are always drawn in this blue, whatever the mark colour. */
export const noteColour = '#2563EB';

// The service keeps at most this many characters of selected text and of a comment.
export const maxAnnotationTextCharacters = 10_000;
export const maxNoteCharacters = 2000;

type Fields = Record<string, unknown>;
const isFields = (value: unknown): value is Fields => typeof value === 'object' && value !== null && !Array.isArray(value);

function parseRect(value: unknown): PageRect | null {
  if (!isFields(value)) return null;
  const { x, y, w, h } = value;
  if (typeof x !== 'number' || typeof y !== 'number' || typeof w !== 'number' || typeof h !== 'number') return null;
  return clampToPage({ x, y, w, h });
}

/** One annotation from the service, or null when it lacks an id, a page, a known kind or a rectangle. */
export function parseAnnotation(value: unknown): Annotation | null {
  if (!isFields(value)) return null;
  const { id, page, kind, color, rects, text, comment } = value;
  if (!Number.isSafeInteger(id) || (id as number) <= 0) return null;
  if (!Number.isSafeInteger(page) || (page as number) < 1) return null;
  if (typeof kind !== 'string' || !annotationKinds.includes(kind as AnnotationKind)) return null;
  const parsedRects = Array.isArray(rects) ? rects.map(parseRect).filter((r): r is PageRect => r !== null) : [];
  if (parsedRects.length === 0) return null;
  return {
    id: id as number,
    page: page as number,
    kind: kind as AnnotationKind,
    color: typeof color === 'string' && /^#[0-9a-fA-F]{6}$/.test(color) ? color : markColours[1],
    rects: parsedRects,
    text: typeof text === 'string' ? text : '',
    comment: typeof comment === 'string' ? comment : null,
  };
}

export const parseAnnotations = (value: unknown): Annotation[] =>
  Array.isArray(value) ? value.map(parseAnnotation).filter((a): a is Annotation => a !== null) : [];

/** The panel's order: page, then the first rectangle's top, then id. */
export function sortAnnotations(list: readonly Annotation[]): Annotation[] {
  return [...list].sort(
    (a, b) => a.page - b.page || (a.rects[0]?.y ?? 0) - (b.rects[0]?.y ?? 0) || a.id - b.id,
  );
}

/** The first annotation of the page, in list order, one of whose rectangles holds the point. */
export function hitAnnotation(list: readonly Annotation[], page: number, x: number, y: number): Annotation | null {
  return (
    list.find(
      (a) => a.page === page && a.rects.some((r) => x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h),
    ) ?? null
  );
}

/** One page of a selection: its number, its rectangles and the page's height ÷ width. */
export interface SelectionPage {
  page: number;
  rects: PageRect[];
  aspect: number;
}

export interface MarkRequest {
  kind: AnnotationKind;
  color: string;
  text: string;
  comment?: string;
}

function clipText(text: string): string {
  const points = Array.from(text);
  return points.length > maxAnnotationTextCharacters ? points.slice(0, maxAnnotationTextCharacters).join('') : text;
}

/**
 * Creates one annotation per selection page, in the order the pages were met, and gives the ones the
 * service accepted. A page the service refuses is skipped without a message.
 */
export async function createAnnotations(
  paperId: number,
  pages: readonly SelectionPage[],
  request: MarkRequest,
): Promise<Annotation[]> {
  const created: Annotation[] = [];
  for (const page of pages) {
    const rects = mergeLineBoxes(page.rects, page.aspect);
    if (rects.length === 0) continue;
    const body: Record<string, unknown> = {
      page: page.page,
      kind: request.kind,
      color: request.kind === 'note' ? noteColour : request.color,
      rects,
      text: clipText(request.text),
    };
    if (request.kind === 'note') body.comment = request.comment ?? '';
    try {
      const annotation = parseAnnotation(await api.createAnnotation(paperId, body));
      if (annotation !== null) created.push(annotation);
    } catch {
      // A refused page is left out; the pages that were stored still show.
    }
  }
  return created;
}

export async function listPaperAnnotations(paperId: number, signal?: AbortSignal): Promise<Annotation[]> {
  return parseAnnotations(await api.listAnnotations(paperId, signal));
}
