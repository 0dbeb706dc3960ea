// How the citation list changed since the processor last rendered it, and so how little of it the
// processor has to be told: nothing, one citation (inserted, edited, or a neighbour of a deleted run),
// or the whole list again.

/** A citation list in document order: each citation's id (unique in the list) and a key of its cited items. */
export type CitedList = readonly { id: string; key: string }[];

/** 'same', 'rebuild', or the index in `after` of the one citation to hand to the processor. */
export type EditPlan = 'same' | 'rebuild' | number;

const sameEntry = (a: CitedList[number], b: CitedList[number]) => a.id === b.id && a.key === b.key;

export function planEdit(before: CitedList, after: CitedList): EditPlan {
  const shorter = Math.min(before.length, after.length);
  let head = 0;
  while (head < shorter && sameEntry(before[head]!, after[head]!)) head += 1;
  if (head === before.length && head === after.length) return 'same';
  let tail = 0;
  while (tail < shorter - head && sameEntry(before[before.length - 1 - tail]!, after[after.length - 1 - tail]!)) tail += 1;
  const added = after.length - head - tail;
  const removed = before.length - head - tail;
  if (after.length === 0) return 'rebuild';
  // One citation inserted, or one citation's items edited in place.
  if (added === 1 && (removed === 0 || (removed === 1 && before[head]!.id === after[head]!.id))) return head;
  // A run of citations deleted: the processor drops what its lists no longer name, so handing it an
  // unchanged neighbour updates everything else.
  if (added === 0 && removed > 0) return Math.min(head, after.length - 1);
  return 'rebuild';
}
