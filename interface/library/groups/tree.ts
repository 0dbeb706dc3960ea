// Pure logic of the group tree, shared by every screen that shows or picks groups: sibling order,
// subtree counts, which groups are visible, the default group, the optimistic order after a move, and
// how a drop on a row turns into move parameters.
//
// The list comes from the service and may be damaged: a cycle in `parent_id`, a parent that is
// missing, or the same id twice. Every walk here keeps a visited set and stops at a group already
// seen; a group whose parent is missing is never reached from the root.
import { readLastGroup as parseLastGroup, readLocal, storageKeyTemplates, writeLocal } from '../../foundation/storage';
import { type Group, isPositiveId } from '../records';

/** Key of the root in the children map. */
export const rootKey = null;
export type ParentKey = number | null;
export type ChildrenMap = Map<ParentKey, Group[]>;

/** Siblings: `sort_order` ascending, then `id` ascending. */
export function compareSiblings(a: Group, b: Group): number {
  return a.sort_order - b.sort_order || a.id - b.id;
}

/** The list with every id kept once (the first occurrence wins). */
function distinct(groups: readonly Group[]): Group[] {
  const seen = new Set<number>();
  return groups.filter((group) => {
    if (seen.has(group.id)) return false;
    seen.add(group.id);
    return true;
  });
}

/** Parent id (null for the root) to the children in sibling order. */
export function childrenMap(groups: readonly Group[]): ChildrenMap {
  const map: ChildrenMap = new Map();
  for (const group of distinct(groups)) {
    const key = group.parent_id ?? rootKey;
    const list = map.get(key);
    if (list === undefined) map.set(key, [group]);
    else list.push(group);
  }
  for (const list of map.values()) list.sort(compareSiblings);
  return map;
}

export const childrenOf = (map: ChildrenMap, parentId: ParentKey): Group[] => map.get(parentId) ?? [];

/**
 * Group id to the number of papers in the group and all groups below it. A negative count counts as 0;
 * a group met again on the path that leads to it (a cycle) counts as 0 there.
 */
export function subtreeCounts(groups: readonly Group[]): Map<number, number> {
  const map = childrenMap(groups);
  const memo = new Map<number, number>();
  const onPath = new Set<number>();

  const count = (group: Group): number => {
    const known = memo.get(group.id);
    if (known !== undefined) return known;
    if (onPath.has(group.id)) return 0;
    onPath.add(group.id);
    let total = Math.max(0, group.paper_count);
    for (const child of childrenOf(map, group.id)) total += count(child);
    onPath.delete(group.id);
    memo.set(group.id, total);
    return total;
  };

  for (const group of distinct(groups)) count(group);
  return memo;
}

/**
 * Top-level groups shown in the tree, in sibling order: every user group, and the system group only
 * while it or a group below it holds papers.
 */
export function visibleRoots(
  groups: readonly Group[],
  map: ChildrenMap = childrenMap(groups),
  counts: Map<number, number> = subtreeCounts(groups),
): Group[] {
  return childrenOf(map, rootKey).filter((group) => !group.is_system || (counts.get(group.id) ?? 0) > 0);
}

/** Pre-order walk (a group, then its children in sibling order) from the given roots, each group once. */
export function walkPreOrder(roots: readonly Group[], map: ChildrenMap): Group[] {
  const visited = new Set<number>();
  const out: Group[] = [];
  const visit = (group: Group) => {
    if (visited.has(group.id)) return;
    visited.add(group.id);
    out.push(group);
    for (const child of childrenOf(map, group.id)) visit(child);
  };
  roots.forEach(visit);
  return out;
}

/**
 * The group a view should show. Among the groups reachable from the visible roots (in pre-order): the
 * wanted one; else the first that holds papers itself; else the first user group; else the first
 * top-level system group, even an empty one; else null.
 */
export function chooseDefaultGroup(groups: readonly Group[], wanted: number | null): Group | null {
  const map = childrenMap(groups);
  const reachable = walkPreOrder(visibleRoots(groups, map), map);
  return (
    (wanted === null ? undefined : reachable.find((group) => group.id === wanted)) ??
    reachable.find((group) => group.paper_count > 0) ??
    reachable.find((group) => !group.is_system) ??
    childrenOf(map, rootKey).find((group) => group.is_system) ??
    null
  );
}

/** Ids of the parent, grandparent and so on; stops at a missing parent or an id already met. */
export function ancestorsOf(groups: readonly Group[], id: number): number[] {
  const byId = new Map(distinct(groups).map((group) => [group.id, group]));
  const seen = new Set<number>([id]);
  const out: number[] = [];
  let parentId = byId.get(id)?.parent_id ?? null;
  while (parentId !== null && !seen.has(parentId)) {
    const parent = byId.get(parentId);
    if (parent === undefined) break;
    seen.add(parentId);
    out.push(parentId);
    parentId = parent.parent_id;
  }
  return out;
}

/** True when `id` is `ancestorId` itself or lies below it. */
export function isSelfOrDescendant(groups: readonly Group[], id: number, ancestorId: number): boolean {
  return id === ancestorId || ancestorsOf(groups, id).includes(ancestorId);
}

/**
 * What the service calls a parent's sibling list: its user groups other than `excludedId`, in sibling
 * order. Positions sent to the service index into this list.
 */
export function siblingList(groups: readonly Group[], parentId: ParentKey, excludedId: number): Group[] {
  return distinct(groups)
    .filter((group) => (group.parent_id ?? rootKey) === parentId && !group.is_system && group.id !== excludedId)
    .sort(compareSiblings);
}

function clampPosition(position: number, length: number): number {
  if (!Number.isFinite(position)) return length;
  return Math.min(length, Math.max(0, Math.trunc(position)));
}

/**
 * The list as it will look once the service has moved group `id` to `position` among the user groups of
 * `newParentId`: copies with `parent_id` and `sort_order` changed. System groups keep their order. A
 * move of an unknown or system group, or into the group itself or below it, changes nothing.
 */
export function reorderAfterMove(
  groups: readonly Group[],
  id: number,
  newParentId: number | null,
  position: number,
): Group[] {
  const copies = groups.map((group) => ({ ...group }));
  const moved = copies.find((group) => group.id === id);
  if (moved === undefined || moved.is_system) return copies;
  if (newParentId !== null && isSelfOrDescendant(copies, newParentId, id)) return copies;

  const renumber = (list: Group[]) =>
    list.forEach((group, index) => {
      group.sort_order = index;
    });
  const oldParentId = moved.parent_id ?? rootKey;
  if (oldParentId !== newParentId) renumber(siblingList(copies, oldParentId, id));
  const target = siblingList(copies, newParentId, id);
  target.splice(clampPosition(position, target.length), 0, moved);
  moved.parent_id = newParentId;
  renumber(target);
  return copies;
}

// ---------------------------------------------------------------------------------------------------
// Dropping a group on another group's row

export type DropMode = 'before' | 'after' | 'inside';

/** Mode from the pointer's place in the row: top 28 % before, bottom 28 % after, else inside. */
export function dropModeAt(pointerY: number, rowTop: number, rowHeight: number): DropMode {
  const fraction = (pointerY - rowTop) / Math.max(rowHeight, 1);
  if (fraction < 0.28) return 'before';
  if (fraction > 0.72) return 'after';
  return 'inside';
}

/**
 * The drop mode allowed for dragging group `draggedId` over `target`, or null when no drop is allowed:
 * nothing goes before the system group, no group is dragged onto itself or below itself, and the
 * system group is never dragged.
 */
export function allowedDropMode(
  groups: readonly Group[],
  draggedId: number,
  target: Group,
  mode: DropMode,
): DropMode | null {
  const dragged = groups.find((group) => group.id === draggedId);
  if (dragged === undefined || dragged.is_system) return null;
  if (isSelfOrDescendant(groups, target.id, draggedId)) return null;
  if (mode === 'before' && target.is_system) return null;
  return mode;
}

export interface MoveParameters {
  parentId: number | null;
  position: number;
  /** Where the group went, as the success line says it: 「name」内 or 资料库顶层. */
  phrase: string;
}

export const libraryTopLevelPhrase = '资料库顶层';
export const insidePhrase = (name: string) => `「${name}」内`;

/**
 * The `moveGroup` arguments for a drop of `draggedId`: on a target row with a mode, or on the root drop
 * zone when `target` is null. Null when the drop is not allowed or its place cannot be found.
 */
export function dropMoveParameters(
  groups: readonly Group[],
  draggedId: number,
  target: Group | null,
  mode: DropMode,
): MoveParameters | null {
  if (target === null) {
    const dragged = groups.find((group) => group.id === draggedId);
    if (dragged === undefined || dragged.is_system) return null;
    return {
      parentId: null,
      position: siblingList(groups, rootKey, draggedId).length,
      phrase: libraryTopLevelPhrase,
    };
  }
  if (allowedDropMode(groups, draggedId, target, mode) === null) return null;
  if (mode === 'inside') {
    return {
      parentId: target.id,
      position: siblingList(groups, target.id, draggedId).length,
      phrase: insidePhrase(target.name),
    };
  }
  const parentId = target.parent_id ?? rootKey;
  let phrase = libraryTopLevelPhrase;
  if (parentId !== null) {
    const parent = groups.find((group) => group.id === parentId);
    if (parent === undefined) return null;
    phrase = insidePhrase(parent.name);
  }
  if (target.is_system) return { parentId, position: 0, phrase };
  const index = siblingList(groups, parentId, draggedId).findIndex((group) => group.id === target.id);
  if (index < 0) return null;
  return { parentId, position: index + (mode === 'after' ? 1 : 0), phrase };
}

// ---------------------------------------------------------------------------------------------------
// The last group a user looked at

/** A user id usable in a storage key: a safe positive integer, or its canonical decimal text. */
function storableUserId(userId: unknown): number | null {
  if (isPositiveId(userId)) return userId;
  return typeof userId === 'string' ? parseLastGroup(userId) : null;
}

/** The group the user showed last, or null when none is stored or the stored text is not an id. */
export function readLastGroup(userId: number | string | null | undefined): number | null {
  const user = storableUserId(userId);
  return user === null ? null : parseLastGroup(readLocal(storageKeyTemplates.lastGroup(user)));
}

/** Remembers the group for the user; does nothing unless both ids are safe positive integers. */
export function writeLastGroup(userId: unknown, groupId: unknown): void {
  if (!isPositiveId(userId) || !isPositiveId(groupId)) return;
  writeLocal(storageKeyTemplates.lastGroup(userId), String(groupId));
}
