import { afterEach, describe, expect, it } from 'vitest';
import { storageKeyTemplates } from '../../foundation/storage';
import type { OpenPaper, WorkspaceSelection } from './context';
import { loadReadingSession, saveReadingSession, sessionToStore } from './readingSession';

const tabs = (...ids: number[]): OpenPaper[] => ids.map((id) => ({ id, filename: `${id}.pdf` }));
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
const key = storageKeyTemplates.readerSession(5);

afterEach(() => sessionStorage.clear());

describe('the reading session written for the tabs', () => {
  it.each<[string, WorkspaceSelection, OpenPaper[], ReturnType<typeof sessionToStore>]>([
    ['13 tabs keep the last 12', { kind: 'paper', id: 13 }, tabs(...range(1, 13)), { activePaperId: 13, openPaperIds: range(2, 13) }],
    [
      '13 tabs always keep the active one',
      { kind: 'paper', id: 1 },
      tabs(...range(1, 13)),
      { activePaperId: 1, openPaperIds: [...range(3, 13), 1] },
    ],
    ['negative ids are never stored', { kind: 'paper', id: 4 }, tabs(4, -1700000000000, 6), { activePaperId: 4, openPaperIds: [4, 6] }],
    ['a dropped file selected: nothing to store', { kind: 'paper', id: -17 }, tabs(4, -17), null],
    ['a preview is not a reading session', { kind: 'paper-preview', id: 4 }, tabs(4), null],
    ['nothing selected', null, tabs(4), null],
  ])('%s', (_name, selected, open, expected) => {
    expect(sessionToStore(selected, open)).toEqual(expected);
  });

  it('writes it per user, removes it when no paper is selected, and reads it back', () => {
    saveReadingSession(5, { kind: 'paper', id: 9 }, tabs(7, 9));
    expect(JSON.parse(sessionStorage.getItem(key) ?? 'null')).toEqual({ activePaperId: 9, openPaperIds: [7, 9] });
    expect(loadReadingSession(5)).toEqual({ activePaperId: 9, openPaperIds: [7, 9] });
    expect(loadReadingSession(6)).toBeNull();
    saveReadingSession(5, null, tabs(7, 9));
    expect(sessionStorage.getItem(key)).toBeNull();
  });
});
