import { describe, expect, it } from 'vitest';
import { batchProgress, finishedOutcome, parseBatch, type RenameBatch, renameIds } from './renameJob';

const item = (failed = false) => ({ original_name: 'a.pdf', new_name: 'b.pdf', year: '', source: failed ? '失败：无标题' : 'PDF 元数据' });
const job = (fileCount: number, items: ReturnType<typeof item>[]): RenameBatch => ({
  id: 1,
  status: 'done',
  file_count: fileCount,
  processed: fileCount,
  items,
  error: null,
});

describe('the rename job', () => {
  it('renames the retry set first, then the new papers, without repeats', () => {
    expect(renameIds([9, 4], [4, 12, 13])).toEqual([9, 4, 12, 13]);
    expect(renameIds([], [])).toEqual([]);
  });

  it.each([
    ['all renamed', job(3, [item(), item(), item()]), [3, 1, 2], [], 0],
    ['two of five failed: exactly those papers, by ascending id', job(5, [item(), item(true), item(), item(true), item()]), [50, 10, 40, 20, 30], [20, 40], 2],
    ['4 items for 5 files: all five kept', job(5, [item(), item(), item(), item()]), [1, 2, 3, 4, 5], [1, 2, 3, 4, 5], 1],
    ['a retry set of another size: all kept', job(2, [item(true), item()]), [1, 2, 3], [1, 2, 3], 1],
  ])('%s', (_, finished, retry, left, failures) => {
    expect(finishedOutcome(finished, retry)).toEqual({ retrySet: left, failures });
  });

  it.each([
    [{ id: 3, status: 'running', file_count: 4, processed: 1, items: [], error: null }, true],
    [{ id: 3, status: 'done', file_count: '4', processed: null, items: [{ new_name: 7 }] }, true],
    [{ id: 3, status: 'waiting' }, false],
    [{ status: 'done' }, false],
    ['nope', false],
  ])('reads %j as a job: %s', (value, readable) => {
    expect(parseBatch(value) !== null).toBe(readable);
  });

  it('shows progress as a rounded percentage, 0 for an empty job', () => {
    expect(batchProgress({ ...job(3, []), processed: 1 })).toBe(33);
    expect(batchProgress({ ...job(0, []), processed: 0 })).toBe(0);
  });
});
