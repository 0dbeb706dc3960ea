import { describe, expect, it } from 'vitest';
import type { Summary } from '../summary/records';
import { type DateFilter, filterSummaries, type HistoryFilters, modeOptions, noFilters } from './historyFilters';

const now = new Date(2026, 11, 16, 10, 0);
const at = (daysAgo: number, hour = 9) => new Date(2026, 11, 16 - daysAgo, hour).toISOString();
const items: Summary[] = [
  { id: 1, summary_title: '学术总结', summary_type: 'academic_summary', paper_title: 'Protein Folding', filename: 'fold.pdf', created_at: at(0) },
  { id: 2, summary_title: '批判性精读', summary_type: 'critical_review', paper_title: '', filename: 'catalyst.pdf', created_at: at(6, 0) },
  { id: 3, summary_title: '学术总结', summary_type: 'academic_summary', paper_title: 'Old', filename: 'old.pdf', created_at: at(40) },
  { id: 4, summary_title: '', summary_type: '', paper_title: 'Undated', filename: 'x.pdf', created_at: 'not a date' },
];
const english: Record<string, string> = { 学术总结: 'Academic summary', 批判性精读: 'Critical reading' };
const translate = (text: string) => english[text] ?? text;

describe('history filters', () => {
  it.each<[string, Partial<HistoryFilters>, number[]]>([
    ['nothing filtered', {}, [1, 2, 3, 4]],
    ['a title, any case', { query: '  PROTEIN ' }, [1]],
    ['a file name', { query: 'catalyst' }, [2]],
    ['a mode in the other language', { query: 'critical reading' }, [2]],
    ['a mode key', { query: 'academic_summary' }, [1, 3]],
    ['one mode', { mode: '学术总结' }, [1, 3]],
    ['today', { date: 'today' }, [1]],
    ['the last 7 days from local midnight', { date: '7d' as DateFilter }, [1, 2]],
    ['the last 30 days', { date: '30d' }, [1, 2]],
    ['mode and date together', { mode: '学术总结', date: '30d' }, [1]],
  ])('%s', (_name, filters, ids) => {
    expect(filterSummaries(items, { ...noFilters, ...filters }, translate, now).map((item) => item.id)).toEqual(ids);
  });

  it('offers each non-empty mode once, sorted in the interface language', () => {
    expect(modeOptions(items, translate, 'en')).toEqual(['学术总结', '批判性精读']);
  });
});
