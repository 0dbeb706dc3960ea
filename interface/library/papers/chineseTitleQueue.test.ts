import { describe, expect, it } from 'vitest';
import { ApiError } from '../../foundation/api';
import type { Paper } from '../records';
import { ChineseTitleQueue, mergeGeneratedTitle } from './chineseTitleQueue';
import { paper } from './testing/workspaceHarness';

/** A queue whose generation requests the test answers one by one. */
function setUp(rows: Paper[]) {
  const pending = new Map<number, { resolve: (paper: Paper) => void; reject: (error: unknown) => void }>();
  const requested: number[] = [];
  const generated: Paper[] = [];
  const queue = new ChineseTitleQueue({
    generate: (id) =>
      new Promise<Paper>((resolve, reject) => {
        requested.push(id);
        pending.set(id, { resolve, reject });
      }),
    onGenerated: (record) => generated.push(record),
  });
  const settle = async () => {
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  };
  const answer = async (id: number, titleZh: string | null) => {
    pending.get(id)?.resolve({ ...(rows.find((row) => row.id === id) as Paper), title_zh: titleZh });
    await settle();
  };
  const refuse = async (id: number, error: unknown) => {
    pending.get(id)?.reject(error);
    await settle();
  };
  return { queue, requested, generated, answer, refuse };
}

const untitled = () => [1, 2, 3, 4].map((id) => paper({ id, title_zh: id === 2 ? '已有' : null }));

describe('ChineseTitleQueue', () => {
  it('sends nothing while the column is hidden; then at most two at once, in row order', async () => {
    const rows = untitled();
    const { queue, requested, answer, generated } = setUp(rows);
    queue.update({ rows, enabled: false, listKey: 'group:1' });
    expect(requested).toEqual([]);
    queue.update({ rows, enabled: true, listKey: 'group:1' });
    expect(requested).toEqual([1, 3]);
    expect(queue.getSnapshot().states.get(1)).toEqual({ kind: 'generating' });
    await answer(1, '标题一');
    expect(generated.map((record) => record.id)).toEqual([1]);
    expect(requested).toEqual([1, 3, 4]);
    expect(queue.getSnapshot().states.has(1)).toBe(false);
  });

  it('a 402 pauses after the running request finishes; resume goes on', async () => {
    const rows = untitled();
    const { queue, requested, answer, refuse } = setUp(rows);
    queue.update({ rows, enabled: true, listKey: 'group:1' });
    await refuse(1, new ApiError(402, 'AI 额度已用完'));
    expect(queue.getSnapshot()).toMatchObject({ paused: true, message: 'AI 额度已用完' });
    await answer(3, '标题三');
    expect(requested).toEqual([1, 3]);
    queue.resume();
    expect(queue.getSnapshot().paused).toBe(false);
    // The paused paper is first in row order again.
    expect(requested).toEqual([1, 3, 1, 4]);
  });

  it('a 500 marks only that paper and the queue goes on; retry asks again', async () => {
    const rows = untitled();
    const { queue, requested, refuse } = setUp(rows);
    queue.update({ rows, enabled: true, listKey: 'group:1' });
    await refuse(1, new ApiError(500, '服务器错误'));
    expect(queue.getSnapshot().states.get(1)).toEqual({ kind: 'failed', message: '服务器错误', status: 500 });
    expect(queue.getSnapshot().paused).toBe(false);
    expect(requested).toEqual([1, 3, 4]);
    queue.retry(1);
    await refuse(3, new ApiError(500, 'x'));
    expect(requested).toEqual([1, 3, 4, 1]);
  });

  it.each([
    ['an empty title', { title_zh: '  ' }, '未生成有效中文标题'],
    ['a failure without status', new TypeError('Failed to fetch'), 'Failed to fetch'],
  ])('%s counts as a failure without status and pauses', async (_case, outcome, message) => {
    const rows = untitled();
    const { queue, answer, refuse, generated } = setUp(rows);
    queue.update({ rows, enabled: true, listKey: 'group:1' });
    if (outcome instanceof Error) await refuse(1, outcome);
    else await answer(1, outcome.title_zh);
    expect(generated).toEqual([]);
    expect(queue.getSnapshot().states.get(1)).toEqual({ kind: 'failed', message, status: null });
    expect(queue.getSnapshot()).toMatchObject({ paused: true, message });
  });

  it('drops answers that arrive after the list changed, and after unmounting', async () => {
    const rows = untitled();
    const { queue, requested, answer, generated } = setUp(rows);
    queue.update({ rows, enabled: true, listKey: 'group:1' });
    const other = [paper({ id: 9, title_zh: null })];
    queue.update({ rows: other, enabled: true, listKey: 'group:2' });
    await answer(1, '旧的');
    expect(generated).toEqual([]);
    expect(queue.getSnapshot().states.has(1)).toBe(false);
    expect(requested).toContain(9);
    queue.unmount();
    await answer(9, '也是旧的');
    expect(generated).toEqual([]);
  });
});

describe('mergeGeneratedTitle', () => {
  it('fills only an empty Chinese title, and the title only when it is empty', () => {
    const rows = [paper({ id: 1, title: '', title_zh: null }), paper({ id: 2, title: 'Kept', title_zh: '' })];
    const merged = mergeGeneratedTitle(rows, paper({ id: 1, title: 'Found', title_zh: '找到' }));
    expect(merged[0]).toMatchObject({ title: 'Found', title_zh: '找到' });
    const kept = mergeGeneratedTitle(merged, paper({ id: 1, title: 'X', title_zh: '另一个' }));
    expect(kept).toBe(merged);
    expect(mergeGeneratedTitle(rows, paper({ id: 2, title: 'New', title_zh: '新' }))[1]).toMatchObject({
      title: 'Kept',
      title_zh: '新',
    });
  });
});
