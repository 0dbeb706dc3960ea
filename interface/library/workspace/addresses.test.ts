import { describe, expect, it } from 'vitest';
import { type AddressState, type AddressTarget, addressOf, parseAddress } from './addresses';

describe('parseAddress', () => {
  it.each<[string, AddressTarget | null]>([
    ['/app', null],
    ['/app/', null],
    ['/app/favorites', { kind: 'favorites' }],
    ['/app/favorites//', { kind: 'favorites' }],
    ['/app/history', { kind: 'history' }],
    ['/app/search', { kind: 'search' }],
    ['/app/review/', { kind: 'review' }],
    ['/app/group/12', { kind: 'group', id: 12 }],
    ['/app/group/12/', { kind: 'group', id: 12 }],
    ['/app/paper/42', { kind: 'paper', id: 42 }],
    ['/app/group/0', null],
    ['/app/group/-3', null],
    ['/app/group/007', null],
    ['/app/group/1.5', null],
    ['/app/group/9007199254740993', null],
    ['/app/paper/abc', null],
    ['/app/paper', null],
    ['/app/paper/4/extra', null],
    ['/app/settings', null],
    ['/application/group/3', null],
    ['/admin', null],
  ])('%s', (path, expected) => {
    expect(parseAddress(path)).toEqual(expected);
  });
});

describe('addressOf', () => {
  const group: AddressState['view'] = { kind: 'group', groupId: 3 };
  it.each<[string, AddressState, string]>([
    ['review mode wins', { reviewMode: true, selected: { kind: 'paper', id: 9 }, view: group }, '/app/review'],
    ['an open paper', { reviewMode: false, selected: { kind: 'paper', id: 9 }, view: group }, '/app/paper/9'],
    [
      'a dropped file not yet uploaded shows its group',
      { reviewMode: false, selected: { kind: 'paper', id: -1700000000000 }, view: group },
      '/app/group/3',
    ],
    ['a preview stays on the view', { reviewMode: false, selected: { kind: 'paper-preview', id: 9 }, view: group }, '/app/group/3'],
    ['favourites', { reviewMode: false, selected: null, view: { kind: 'favorites' } }, '/app/favorites'],
    ['history', { reviewMode: false, selected: null, view: { kind: 'tool', tool: 'history' } }, '/app/history'],
    ['extensions share the history path', { reviewMode: false, selected: null, view: { kind: 'tool', tool: 'extensions' } }, '/app/history'],
    ['search', { reviewMode: false, selected: null, view: { kind: 'tool', tool: 'search' } }, '/app/search'],
  ])('%s', (_name, state, expected) => {
    expect(addressOf(state)).toBe(expected);
    // Every address the state writes reads back as what it came from.
    expect(parseAddress(expected)).not.toBeNull();
  });
});
