import { beforeEach, describe, expect, it, vi } from 'vitest';
import { storageKeyTemplates } from '../../foundation/storage';
import type { Group } from '../records';
import {
  allowedDropMode,
  ancestorsOf,
  childrenMap,
  chooseDefaultGroup,
  dropModeAt,
  dropMoveParameters,
  readLastGroup,
  reorderAfterMove,
  subtreeCounts,
  visibleRoots,
  writeLastGroup,
} from './tree';

const g = (id: number, parent_id: number | null, fields: Partial<Group> = {}): Group => ({
  id,
  name: `G${id}`,
  parent_id,
  sort_order: 0,
  paper_count: 0,
  is_system: false,
  ...fields,
});

// System group 1 at the top; user groups 2 and 3 at the top; 4 and 5 inside 2; 6 inside 4.
const library: Group[] = [
  g(5, 2, { sort_order: 1, paper_count: 2 }),
  g(3, null, { sort_order: 2 }),
  g(1, null, { is_system: true, name: '未分类', paper_count: 1 }),
  g(2, null, { sort_order: 1 }),
  g(4, 2, { sort_order: 0, paper_count: 3 }),
  g(6, 4, { paper_count: -4 }),
];

const ids = (list: readonly Group[]) => list.map((group) => group.id);
const orderOf = (list: readonly Group[]) =>
  Object.fromEntries(list.map((group) => [group.id, [group.parent_id, group.sort_order]]));

describe('children and counts', () => {
  it('orders siblings by sort_order, then id, whatever the array order', () => {
    const map = childrenMap([g(9, null, { sort_order: 1 }), g(8, null, { sort_order: 1 }), g(7, null, { sort_order: 2 }), g(10, null)]);
    expect(ids(map.get(null) ?? [])).toEqual([10, 8, 9, 7]);
  });

  it('counts papers of the whole subtree, negative counts as 0', () => {
    expect(Object.fromEntries(subtreeCounts(library))).toEqual({ 1: 1, 2: 5, 3: 0, 4: 3, 5: 2, 6: 0 });
  });

  it('survives a cycle and a missing parent', () => {
    const damaged = [g(1, 2, { paper_count: 1 }), g(2, 1, { paper_count: 2 }), g(3, 99, { paper_count: 4 }), g(4, null)];
    const counts = subtreeCounts(damaged);
    expect(counts.get(3)).toBe(4);
    expect([3, 1, 2]).toContain(counts.get(1));
    expect(ids(visibleRoots(damaged))).toEqual([4]);
    expect(chooseDefaultGroup(damaged, 1)?.id).toBe(4);
    expect(ancestorsOf(damaged, 1)).toEqual([2]);
    expect(ancestorsOf(damaged, 3)).toEqual([]);
  });

  it.each([
    ['an empty system group is hidden', [g(1, null, { is_system: true }), g(2, null)], [2]],
    ['a system group with papers only below it is shown', [g(1, null, { is_system: true }), g(2, 1, { paper_count: 1 })], [1]],
    ['a system group with papers of its own is shown', library, [1, 2, 3]],
  ])('visible roots: %s', (_name, groups, expected) => {
    expect(ids(visibleRoots(groups))).toEqual(expected);
  });
});

describe('chooseDefaultGroup', () => {
  it.each<[string, Group[], number | null, number | null]>([
    ['the wanted group when reachable', library, 6, 6],
    ['else the first group holding papers, in pre-order', library, 99, 1],
    ['a nested group holding papers', [g(1, null), g(2, 1), g(3, 2, { paper_count: 1 })], null, 3],
    ['else the first user group', [g(2, null, { sort_order: 1 }), g(3, null), g(1, null, { is_system: true })], null, 3],
    ['only an empty system group: still the default', [g(1, null, { is_system: true })], null, 1],
    ['a wanted group under an empty system group is not reachable', [g(1, null, { is_system: true }), g(2, 1)], 2, 1],
    ['a system group with papers only in a subgroup is walked', [g(1, null, { is_system: true }), g(2, 1, { paper_count: 2 })], null, 2],
    ['no groups', [], 1, null],
  ])('%s', (_name, groups, wanted, expected) => {
    expect(chooseDefaultGroup(groups, wanted)?.id ?? null).toBe(expected);
  });
});

describe('ancestorsOf', () => {
  it('lists parent, grandparent and so on', () => {
    expect(ancestorsOf(library, 6)).toEqual([4, 2]);
    expect(ancestorsOf(library, 2)).toEqual([]);
    expect(ancestorsOf(library, 42)).toEqual([]);
  });
});

describe('reorderAfterMove', () => {
  it('renumbers the old and the new sibling lists and leaves the input alone', () => {
    const before = structuredClone(library);
    const after = reorderAfterMove(library, 4, null, 0);
    expect(library).toEqual(before);
    // Top level: 4, 2, 3 (system group 1 keeps its order); inside 2 only 5 is left.
    expect(orderOf(after)).toMatchObject({ 1: [null, 0], 4: [null, 0], 2: [null, 1], 3: [null, 2], 5: [2, 0], 6: [4, 0] });
  });

  it.each([
    ['clamps a large position to the end', 99, { 3: [null, 0], 2: [null, 1] }],
    ['clamps a negative position to the start', -5, { 2: [null, 0], 3: [null, 1] }],
  ])('%s', (_name, position, expected) => {
    expect(orderOf(reorderAfterMove(library, 2, null, position))).toMatchObject(expected);
  });

  it('moves within the same parent', () => {
    expect(orderOf(reorderAfterMove(library, 4, 2, 1))).toMatchObject({ 5: [2, 0], 4: [2, 1] });
  });

  it('refuses a move below the group itself and of the system group', () => {
    expect(reorderAfterMove(library, 2, 6, 0)).toEqual(library);
    expect(reorderAfterMove(library, 1, 3, 0)).toEqual(library);
  });
});

describe('dropping a group', () => {
  it.each([
    [0, 'before'],
    [27, 'before'],
    [28, 'inside'],
    [72, 'inside'],
    [73, 'after'],
    [100, 'after'],
  ])('pointer %d px into a 100 px row: %s', (offset, mode) => {
    expect(dropModeAt(200 + offset, 200, 100)).toBe(mode);
  });

  it('treats a zero-height row as one pixel high', () => {
    expect(dropModeAt(10, 10, 0)).toBe('before');
  });

  const byId = (id: number) => library.find((group) => group.id === id) as Group;

  it.each<[string, number, number, 'before' | 'after' | 'inside', boolean]>([
    ['onto itself', 2, 2, 'inside', false],
    ['onto its own child', 2, 4, 'inside', false],
    ['onto its grandchild', 2, 6, 'after', false],
    ['before the system group', 3, 1, 'before', false],
    ['the system group itself', 1, 3, 'inside', false],
    ['inside the system group', 3, 1, 'inside', true],
    ['after a sibling', 3, 2, 'after', true],
  ])('%s allowed: %s', (_name, dragged, target, mode, allowed) => {
    expect(allowedDropMode(library, dragged, byId(target), mode) !== null).toBe(allowed);
    if (!allowed) expect(dropMoveParameters(library, dragged, byId(target), mode)).toBeNull();
  });

  it.each<[string, number, number | null, 'before' | 'after' | 'inside', unknown]>([
    ['inside appends', 3, 2, 'inside', { parentId: 2, position: 2, phrase: '「G2」内' }],
    ['before a sibling', 3, 2, 'before', { parentId: null, position: 0, phrase: '资料库顶层' }],
    ['after a sibling, dragged one left out', 2, 3, 'after', { parentId: null, position: 1, phrase: '资料库顶层' }],
    ['after a nested group', 3, 4, 'after', { parentId: 2, position: 1, phrase: '「G2」内' }],
    ['after the system group goes first', 3, 1, 'after', { parentId: null, position: 0, phrase: '资料库顶层' }],
    ['root zone appends', 4, null, 'inside', { parentId: null, position: 2, phrase: '资料库顶层' }],
    ['root zone, already at the top', 3, null, 'inside', { parentId: null, position: 1, phrase: '资料库顶层' }],
  ])('%s', (_name, dragged, target, mode, expected) => {
    expect(dropMoveParameters(library, dragged, target === null ? null : byId(target), mode)).toEqual(expected);
  });

  it('abandons a drop next to a group whose parent is missing', () => {
    const groups = [g(1, null), g(2, 77)];
    expect(dropMoveParameters(groups, 1, groups[1] as Group, 'after')).toBeNull();
  });
});

describe('last group', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['12', 12],
    ['007', null],
    ['12a', null],
    ['0', null],
    ['', null],
    ['99999999999999999999', null],
  ])('stored %j reads as %s', (raw, expected) => {
    localStorage.setItem(storageKeyTemplates.lastGroup(5), raw);
    expect(readLastGroup(5)).toBe(expected);
    expect(readLastGroup('5')).toBe(expected);
  });

  it('reads nothing without a usable user id', () => {
    localStorage.setItem(storageKeyTemplates.lastGroup(5), '12');
    expect([readLastGroup(null), readLastGroup(undefined), readLastGroup('05'), readLastGroup(0)]).toEqual([null, null, null, null]);
  });

  it('writes only when both ids are safe positive integers', () => {
    writeLastGroup(5, 12);
    expect(readLastGroup(5)).toBe(12);
    for (const [user, group] of [[5, 0], [5, '13'], ['5', 13], [null, 13], [5, 1.5], [5, 2 ** 60]]) writeLastGroup(user, group);
    expect(readLastGroup(5)).toBe(12);
    expect(localStorage.length).toBe(1);
  });

  it('ignores storage failures', () => {
    const denied = () => {
      throw new Error('denied');
    };
    const storage = Object.getPrototypeOf(localStorage) as Storage;
    const spies = [
      vi.spyOn(storage, 'getItem').mockImplementation(denied),
      vi.spyOn(storage, 'setItem').mockImplementation(denied),
    ];
    expect(readLastGroup(5)).toBeNull();
    expect(() => writeLastGroup(5, 12)).not.toThrow();
    spies.forEach((spy) => spy.mockRestore());
  });
});
