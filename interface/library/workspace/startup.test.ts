import { describe, expect, it } from 'vitest';
import type { ReaderSession } from '../../foundation/storage';
import type { Group, Paper } from '../records';
import { type AddressTarget, parseAddress } from './addresses';
import { initialState, type StartupOutcome, startUp } from './startup';

const group = (id: number, changes: Partial<Group> = {}): Group => ({
  id,
  name: `G${id}`,
  parent_id: null,
  sort_order: id,
  paper_count: 0,
  is_system: false,
  ...changes,
});
const paper = (id: number, groupId: number): Paper => ({
  id,
  filename: `${id}.pdf`,
  title: null,
  title_zh: null,
  authors: null,
  year: null,
  journal: null,
  doi: null,
  source: null,
  group_id: groupId,
  is_favorite: false,
  has_summary: false,
  summary_id: null,
  has_translation: false,
  size: 1,
  created_at: '',
});

// Groups 1 (empty), 2 (with papers) and 3 (empty); papers 7 and 9 in group 1, 42 in group 3.
const groups = [group(1), group(2, { paper_count: 4 }), group(3)];
const papers = new Map([7, 9, 42].map((id) => [id, paper(id, id === 42 ? 3 : 1)]));

function calls(existing: Map<number, Paper> = papers) {
  const asked: number[] = [];
  return {
    asked,
    listGroups: async () => groups,
    getPaper: async (id: number) => {
      asked.push(id);
      const found = existing.get(id);
      if (found === undefined) throw new Error('文献不存在');
      return found;
    },
  };
}

const session = (activePaperId: number, openPaperIds: number[]): ReaderSession => ({ activePaperId, openPaperIds });
const tabIds = (outcome: StartupOutcome) => outcome.reading?.openPapers.map((tab) => tab.id);

async function start(path: string, stored: ReaderSession | null, lastGroup: number | null = null, existing = papers) {
  const fake = calls(existing);
  const target: AddressTarget | null = parseAddress(path);
  const outcome = await startUp({ target, session: stored, lastGroup }, fake, false);
  return { outcome, asked: fake.asked, initial: initialState(target, stored) };
}

describe('start-up', () => {
  it('/app/paper/42 with a session of 7 and 9 reopens 7, 9 and 42, with 42 active and its group shown', async () => {
    const { outcome, initial } = await start('/app/paper/42', session(9, [7, 9]));
    expect(initial).toEqual({ selected: { kind: 'paper', id: 9 }, restoringIds: [7, 9] });
    expect(tabIds(outcome)).toEqual([7, 9, 42]);
    expect(outcome.reading?.selected).toEqual({ kind: 'paper', id: 42 });
    expect(outcome.view).toEqual({ kind: 'group', groupId: 3 });
  });

  it('a paper address already among the session keeps its place', async () => {
    const { outcome } = await start('/app/paper/7', session(7, [7, 9]));
    expect(tabIds(outcome)).toEqual([7, 9]);
    expect(outcome.reading?.selected).toEqual({ kind: 'paper', id: 7 });
  });

  it('a paper that is gone falls back to the first restored one', async () => {
    const { outcome } = await start('/app/paper/5', session(9, [7, 9]));
    expect(tabIds(outcome)).toEqual([7, 9]);
    expect(outcome.reading?.selected).toEqual({ kind: 'paper', id: 7 });
    expect(outcome.view).toEqual({ kind: 'group', groupId: 1 });
  });

  it('a session whose papers were all deleted is forgotten: default group, no tab', async () => {
    const { outcome } = await start('/app', session(7, [7, 9]), null, new Map());
    expect(outcome.forgetSession).toBe(true);
    expect(outcome.reading).toEqual({ openPapers: [], selected: null });
    expect(outcome.view).toEqual({ kind: 'group', groupId: 2 }); // the first with papers of its own
  });

  it('a gone paper address without a session shows the default group and no tab', async () => {
    const { outcome } = await start('/app/paper/5', null, 3);
    expect(outcome.reading).toEqual({ openPapers: [], selected: null });
    expect(outcome.view).toEqual({ kind: 'group', groupId: 3 }); // the remembered group
  });

  it.each([
    ['/app/group/0', { kind: 'group', groupId: 1 }],
    ['/app/paper/abc', { kind: 'group', groupId: 1 }],
    ['/app/group/99', { kind: 'group', groupId: 1 }],
  ])('%s parses as nothing (or names no group) and restores the session', async (path, view) => {
    const { outcome, initial } = await start(path, session(9, [7, 9]));
    expect(tabIds(outcome)).toEqual([7, 9]);
    expect(outcome.reading?.selected).toEqual({ kind: 'paper', id: 9 });
    expect(outcome.view).toEqual(view);
    expect(initial.selected).toEqual(path === '/app/group/99' ? null : { kind: 'paper', id: 9 });
  });

  it.each([
    ['/app/group/0', null, { kind: 'group', groupId: 3 }],
    ['/app', null, { kind: 'group', groupId: 3 }],
    ['/app/group/3', null, { kind: 'group', groupId: 3 }],
    ['/app/favorites', null, { kind: 'favorites' }],
    ['/app/history', null, { kind: 'tool', tool: 'history' }],
    ['/app/search', null, { kind: 'tool', tool: 'search' }],
    ['/app/review', null, { kind: 'group', groupId: 3 }],
  ])('%s without a session (last group 3) shows %j', async (path, stored, view) => {
    const { outcome, asked } = await start(path, stored, 3);
    expect(outcome.view).toEqual(view);
    expect(outcome.reviewMode).toBe(false);
    expect(outcome.reading).toBeUndefined();
    expect(asked).toEqual([]);
  });

  it('an address naming a view keeps the selection empty and restores the tabs in the background', async () => {
    const { outcome, initial } = await start('/app/favorites', session(9, [7, 5, 9]));
    expect(initial.selected).toBeNull();
    expect(outcome.view).toEqual({ kind: 'favorites' });
    expect(outcome.reading).toBeUndefined();
    expect((await outcome.restoring)?.map((tab) => tab.id)).toEqual([7, 9]);
  });

  it('a library without groups shows the history tool', async () => {
    const outcome = await startUp(
      { target: null, session: null, lastGroup: 4 },
      { listGroups: async () => [], getPaper: () => Promise.reject(new Error('none')) },
      false,
    );
    expect(outcome.view).toEqual({ kind: 'tool', tool: 'history' });
  });

  it('fails when the groups cannot be loaded', async () => {
    const failing = { listGroups: () => Promise.reject(new Error('请求失败 (500)')), getPaper: calls().getPaper };
    await expect(startUp({ target: null, session: null, lastGroup: null }, failing, false)).rejects.toThrow('请求失败 (500)');
  });
});
