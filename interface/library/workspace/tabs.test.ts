import { describe, expect, it } from 'vitest';
import type { OpenPaper } from './context';
import { closePaperIn, openPaperIn, type ReadingState, replaceOpenPaperIn, settleRestoredTabs } from './tabs';

const tab = (id: number, filename = `${id}.pdf`): OpenPaper => ({ id, filename });
const reading = (ids: number[], selectedId: number | null): ReadingState => ({
  view: { kind: 'group', groupId: 1 },
  selected: selectedId === null ? null : { kind: 'paper', id: selectedId },
  openPapers: ids.map((id) => tab(id)),
});
const ids = (state: ReadingState) => state.openPapers.map((open) => open.id);

describe('closing tabs', () => {
  it.each<[string, number[], number | null, number, number[], number | null]>([
    ['the active middle tab of three: the next takes its place', [1, 2, 3], 2, 2, [1, 3], 3],
    ['the active last tab: the one before it', [1, 2, 3], 3, 3, [1, 2], 2],
    ['the only tab: no selection is left', [5], 5, 5, [], null],
    ['an inactive tab: the selection stays', [1, 2, 3], 1, 3, [1, 2], 1],
    ['a tab that is not open: nothing changes', [1, 2], 2, 9, [1, 2], 2],
  ])('%s', (_name, before, selected, closed, after, nowSelected) => {
    const next = closePaperIn(reading(before, selected), closed);
    expect(ids(next)).toEqual(after);
    expect(next.selected === null ? null : next.selected.id).toBe(nowSelected);
  });
});

describe('opening and replacing tabs', () => {
  it('merges into an open tab instead of adding a second one, and selects it', () => {
    const next = openPaperIn(reading([1, 2], 1), { id: 2, filename: 'renamed.pdf', title: 'T' });
    expect(next.openPapers).toEqual([tab(1), { id: 2, filename: 'renamed.pdf', title: 'T' }]);
    expect(next.selected).toEqual({ kind: 'paper', id: 2 });
  });

  it('keeps the dropped file on the selection of a local tab', () => {
    const file = new File(['%PDF'], 'a.pdf', { type: 'application/pdf' });
    const next = openPaperIn(reading([], null), { id: -5, filename: 'a.pdf', localFile: file });
    expect(next.selected).toEqual({ kind: 'paper', id: -5, localFile: file });
  });

  it('swaps the temporary tab in place and moves the selection along', () => {
    const next = replaceOpenPaperIn(reading([1, -5, 2], -5), -5, { id: 9, filename: 'up.pdf', title: null });
    expect(ids(next)).toEqual([1, 9, 2]);
    expect(next.selected).toEqual({ kind: 'paper', id: 9 });
  });

  it('does not duplicate a paper that is already open under its new id', () => {
    const next = replaceOpenPaperIn(reading([9, -5], -5), -5, tab(9));
    expect(ids(next)).toEqual([9]);
    expect(next.selected).toEqual({ kind: 'paper', id: 9 });
  });

  it('settles restored tabs: answered ones get their records, missing ones close', () => {
    const state = reading([7, 9, 3], null);
    const next = settleRestoredTabs(state, [7, 9], [{ id: 9, filename: 'nine.pdf', title: 'Nine' }]);
    expect(next.openPapers).toEqual([{ id: 9, filename: 'nine.pdf', title: 'Nine' }, tab(3)]);
  });
});
