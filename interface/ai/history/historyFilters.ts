// The filters of the summary history: a text search, a mode and a date range, applied together.
import type { Summary } from '../summary/records';

export type DateFilter = 'all' | 'today' | '7d' | '30d';

export interface HistoryFilters {
  query: string;
  /** A `summary_title`, or '' for every mode. */
  mode: string;
  date: DateFilter;
}

export const noFilters: HistoryFilters = { query: '', mode: '', date: 'all' };

export const isFiltered = (filters: HistoryFilters): boolean =>
  filters.query.trim() !== '' || filters.mode !== '' || filters.date !== 'all';

/** Local midnight of the day `daysAgo` days before `now`. */
function midnight(now: Date, daysAgo: number): number {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() - daysAgo).getTime();
}

function inRange(createdAt: string | null | undefined, date: DateFilter, now: Date): boolean {
  if (date === 'all') return true;
  const time = createdAt ? new Date(createdAt).getTime() : Number.NaN;
  if (Number.isNaN(time)) return false;
  const days = date === 'today' ? 1 : date === '7d' ? 7 : 30;
  return time >= midnight(now, days - 1) && time <= now.getTime();
}

/**
 * The items that pass every filter. `translate` renders a mode title in the interface language, so a
 * search in either language finds it.
 */
export function filterSummaries(
  items: readonly Summary[],
  filters: HistoryFilters,
  translate: (text: string) => string,
  now: Date = new Date(),
): Summary[] {
  const query = filters.query.trim().toLowerCase();
  return items.filter((item) => {
    if (filters.mode !== '' && item.summary_title !== filters.mode) return false;
    if (!inRange(item.created_at, filters.date, now)) return false;
    if (query === '') return true;
    const title = item.summary_title ?? '';
    const haystack = [item.paper_title ?? '', item.filename ?? '', title, translate(title), item.summary_type ?? '']
      .join(' ')
      .toLowerCase();
    return haystack.includes(query);
  });
}

/** The distinct non-empty mode titles, sorted by their rendering in the interface language. */
export function modeOptions(items: readonly Summary[], translate: (text: string) => string, language: 'zh' | 'en'): string[] {
  const titles = [...new Set(items.map((item) => item.summary_title ?? '').filter((title) => title !== ''))];
  const collator = new Intl.Collator(language === 'en' ? 'en' : 'zh-Hans-CN');
  return titles.sort((a, b) => collator.compare(translate(a), translate(b)));
}
