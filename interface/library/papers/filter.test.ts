import { describe, expect, it } from 'vitest';
import { filterPapers } from './filter';
import { paper } from './testing/workspaceHarness';

const rows = [
  paper({ id: 1, filename: 'Attention.pdf', title: 'Attention Is All You Need', authors: ['Ashish Vaswani'], year: 2017 }),
  paper({ id: 2, filename: 'b.pdf', title: null, title_zh: '深度残差学习', doi: '10.1109/CVPR.2016.90', year: '2016' }),
  paper({ id: 3, filename: 'c.pdf', title: 'Other', journal: 'Nature', source: 'crossref', authors: null, year: null }),
];

describe('filterPapers', () => {
  it.each([
    ['', [1, 2, 3]],
    ['   ', [1, 2, 3]],
    ['  ATTENTION ', [1]],
    ['vaswani', [1]],
    ['残差', [2]],
    ['cvpr.2016', [2]],
    ['2016', [2]],
    ['2017', [1]],
    ['nature', [3]],
    ['CrossRef', [3]],
    ['.pdf', [1, 2, 3]],
    ['nothing like it', []],
  ])('%j matches %j', (query, ids) => {
    expect(filterPapers(rows, query).map((row) => row.id)).toEqual(ids);
  });
});
