// The filter box's match rule. A paper matches when any of its searchable fields contains the query;
// the lower-cased fields of each record are computed once and kept as long as the record lives, so a
// keystroke over a large library only runs substring tests.
import type { Paper } from '../records';

// Lower-casing follows the user's locale. Only a few locales (Turkish, Azeri, Lithuanian) tailor it;
// everywhere else the plain Unicode mapping gives the same result several times faster.
const plainMappingFits = 'I'.toLocaleLowerCase() === 'i' && '\u00cc'.toLocaleLowerCase() === '\u00ec';
const lower = plainMappingFits ? (text: string) => text.toLowerCase() : (text: string) => text.toLocaleLowerCase();

/** The query as it is compared: trimmed and lower-cased. */
export const normaliseQuery = (query: string): string => lower(query.trim());

// Fields are joined by a character no typed query holds, so one substring test covers a whole record.
const separator = '\u0000';

interface SearchText {
  fields: readonly string[];
  joined: string;
}

const searchable = new WeakMap<Paper, SearchText>();

function searchTextOf(paper: Paper): SearchText {
  let text = searchable.get(paper);
  if (text === undefined) {
    const values: unknown[] = [
      paper.filename,
      paper.title_zh,
      paper.title,
      paper.journal,
      paper.doi,
      paper.source,
      paper.year,
      ...(paper.authors ?? []),
    ];
    const fields = values.filter((value) => value !== null && value !== undefined).map((value) => lower(String(value)));
    text = { fields, joined: fields.join(separator) };
    searchable.set(paper, text);
  }
  return text;
}

/** Whether `paper` matches a query already passed through `normaliseQuery`; "" matches everything. */
export function paperMatches(paper: Paper, normalisedQuery: string): boolean {
  if (normalisedQuery === '') return true;
  const text = searchTextOf(paper);
  if (!text.joined.includes(normalisedQuery)) return false;
  return !normalisedQuery.includes(separator) || text.fields.some((field) => field.includes(normalisedQuery));
}

/** The rows matching `query`, in their order; the same array when the query is empty. */
export function filterPapers(rows: readonly Paper[], query: string): readonly Paper[] {
  const normalised = normaliseQuery(query);
  return normalised === '' ? rows : rows.filter((paper) => paperMatches(paper, normalised));
}

/**
 * Prepares the search text of `rows` in small slices while the page is idle, so that the first
 * keystroke does not pay for a large library. Gives a function that stops the work.
 */
export function prepareSearch(rows: readonly Paper[], sliceSize = 500): () => void {
  let next = 0;
  let stopped = false;
  let handle: ReturnType<typeof setTimeout> | number | undefined;
  const idle = typeof requestIdleCallback === 'function';
  const schedule = () => {
    handle = idle ? requestIdleCallback(work, { timeout: 1000 }) : setTimeout(work, 16);
  };
  function work() {
    if (stopped) return;
    const end = Math.min(rows.length, next + sliceSize);
    for (; next < end; next += 1) searchTextOf(rows[next] as Paper);
    if (next < rows.length) schedule();
  }
  if (rows.length > 0) schedule();
  return () => {
    stopped = true;
    if (handle === undefined) return;
    if (idle) cancelIdleCallback(handle as number);
    else clearTimeout(handle);
  };
}
