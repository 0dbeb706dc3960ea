// The library's two records as the service sends them, and the checks that turn an answer into them.
// An element that lacks a usable id is dropped rather than shown with made-up values.

export interface Group {
  id: number;
  name: string;
  parent_id: number | null;
  sort_order: number;
  paper_count: number;
  is_system: boolean;
}

export interface Paper {
  id: number;
  filename: string;
  title: string | null;
  title_zh: string | null;
  authors: string[] | null;
  /** As the service sends it (a number or a text). */
  year: number | string | null;
  journal: string | null;
  doi: string | null;
  source: string | null;
  group_id: number;
  is_favorite: boolean;
  has_summary: boolean;
  summary_id: number | string | null;
  has_translation: boolean;
  size: number;
  created_at: string;
}

type Fields = Record<string, unknown>;

const isFields = (value: unknown): value is Fields => typeof value === 'object' && value !== null && !Array.isArray(value);
export const isPositiveId = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) > 0;
const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const integer = (value: unknown, fallback: number): number => (Number.isSafeInteger(value) ? (value as number) : fallback);

export function parseGroup(value: unknown): Group | null {
  if (!isFields(value) || !isPositiveId(value.id)) return null;
  return {
    id: value.id,
    name: text(value.name) ?? '',
    parent_id: isPositiveId(value.parent_id) ? value.parent_id : null,
    sort_order: integer(value.sort_order, 0),
    paper_count: integer(value.paper_count, 0),
    is_system: value.is_system === true,
  };
}

export function parsePaper(value: unknown): Paper | null {
  if (!isFields(value) || !isPositiveId(value.id)) return null;
  const year = value.year;
  const summaryId = value.summary_id;
  return {
    id: value.id,
    filename: text(value.filename) ?? '',
    title: text(value.title),
    title_zh: text(value.title_zh),
    authors: Array.isArray(value.authors) ? value.authors.filter((a): a is string => typeof a === 'string') : null,
    year: typeof year === 'number' || typeof year === 'string' ? year : null,
    journal: text(value.journal),
    doi: text(value.doi),
    source: text(value.source),
    group_id: integer(value.group_id, 0),
    is_favorite: value.is_favorite === true,
    has_summary: value.has_summary === true,
    summary_id: typeof summaryId === 'number' || typeof summaryId === 'string' ? summaryId : null,
    has_translation: value.has_translation === true,
    size: integer(value.size, 0),
    created_at: text(value.created_at) ?? '',
  };
}

const parseList = <T>(value: unknown, parse: (item: unknown) => T | null): T[] =>
  Array.isArray(value) ? value.map(parse).filter((item): item is T => item !== null) : [];

export const parseGroups = (value: unknown): Group[] => parseList(value, parseGroup);
export const parsePapers = (value: unknown): Paper[] => parseList(value, parsePaper);

/** Reader tabs and heads: the trimmed title when there is one, else the file name. */
export function displayTitle(paper: { title?: string | null; filename: string }): string {
  const title = paper.title?.trim() ?? '';
  return title === '' ? paper.filename : title;
}
