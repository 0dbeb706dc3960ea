import { afterEach, describe, expect, it } from 'vitest';
import { storageKeys } from '../../foundation/storage';
import { layoutTable, loadColumnWidths, loadVisibleColumns, toggleColumn } from './columns';

afterEach(() => localStorage.clear());

describe('stored columns', () => {
  it.each([
    ['missing', null, ['filename', 'title', 'year', 'status']],
    ['unreadable', '{oops', ['filename', 'title', 'year', 'status']],
    ['only unknown keys', '["colour","size"]', ['filename', 'title', 'year', 'status']],
    ['empty', '[]', ['filename', 'title', 'year', 'status']],
    ['older Chinese-title key, any order', '["status","filename_zh","doi"]', ['title_zh', 'doi', 'status']],
  ])('%s', (_case, stored, expected) => {
    if (stored !== null) localStorage.setItem(storageKeys.paperColumns, stored);
    expect(loadVisibleColumns()).toEqual(expected);
  });

  it('moves a width stored under the older key unless the new key has one', () => {
    localStorage.setItem(storageKeys.paperColumnWidths, '{"filename_zh":300,"title":90}');
    expect(loadColumnWidths()).toEqual({ title_zh: 300, title: 90 });
    localStorage.setItem(storageKeys.paperColumnWidths, '{"filename_zh":300,"title_zh":200}');
    expect(loadColumnWidths().title_zh).toBe(200);
  });
});

describe('toggleColumn', () => {
  it('keeps the display order and never hides the last column', () => {
    expect(toggleColumn(['year', 'status'], 'filename')).toEqual(['filename', 'year', 'status']);
    expect(toggleColumn(['year', 'status'], 'year')).toEqual(['status']);
    expect(toggleColumn(['status'], 'status')).toEqual(['status']);
  });
});

describe('layoutTable', () => {
  it.each([
    [860, true, 42 + 42 + 120],
    [861, false, 46 + 48 + 150],
    [0, false, 46 + 48 + 150],
  ])('a %d px container: compact %s, fixed columns %d px', (width, compact, fixedSum) => {
    const layout = layoutTable(['year'], {}, width);
    expect(layout.compact).toBe(compact);
    expect(layout.fixed.select + layout.fixed.favorite + layout.fixed.actions).toBe(fixedSum);
  });

  it('stretches the data columns in proportion to fill a wide container', () => {
    // Fixed 244, data 240 + 80 = 320; 1204 px leaves 960 for the data, three times their width.
    const layout = layoutTable(['filename', 'year'], { year: 80 }, 1204);
    expect(layout.tableWidth).toBe(1204);
    expect(layout.minWidth).toBe(244 + 320);
    expect(layout.columns).toEqual([
      { key: 'filename', width: 720 },
      { key: 'year', width: 240 },
    ]);
  });

  it('does not shrink below the columns in a narrow container and keeps stored widths in range', () => {
    const layout = layoutTable(['title', 'doi'], { title: 5000, doi: 10 }, 500);
    expect(layout.columns).toEqual([
      { key: 'title', width: 640 },
      { key: 'doi', width: 56 },
    ]);
    expect(layout.tableWidth).toBe(204 + 696);
  });
});
