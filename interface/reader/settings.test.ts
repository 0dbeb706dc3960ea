import { beforeEach, describe, expect, it } from 'vitest';
import { loadPanels, loadPosition, savePanels, savePosition } from './settings';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('reading position', () => {
  it.each([
    { name: 'scale 7 opens at 300 %', stored: '{"page":3,"scrollTop":120,"scale":7}', want: { page: 3, scrollTop: 120, scale: 3 } },
    { name: 'page 0 opens at page 1', stored: '{"page":0,"scrollTop":5,"scale":1.5}', want: { page: 1, scrollTop: 5, scale: 1.5 } },
    { name: 'unreadable value gives the defaults', stored: 'not json', want: { page: 1, scrollTop: 0, scale: 1 } },
    { name: 'negative scroll is clamped to 0', stored: '{"page":2,"scrollTop":-40,"scale":0.2}', want: { page: 2, scrollTop: 0, scale: 0.5 } },
  ])('$name', ({ stored, want }) => {
    sessionStorage.setItem('reader.paper.9.position', stored);
    expect(loadPosition(9, false)).toEqual(want);
  });

  it('embedded mode ignores the stored position', () => {
    savePosition(9, { page: 4, scrollTop: 300, scale: 2 });
    expect(loadPosition(9, true)).toEqual({ page: 1, scrollTop: 0, scale: 1 });
    expect(loadPosition(9, false)).toEqual({ page: 4, scrollTop: 300, scale: 2 });
  });
});

describe('panels', () => {
  it.each([
    { name: 'defaults: thumbnails open, annotations closed', thumbs: null, notes: null, width: 1400, want: { thumbnails: true, annotations: false } },
    { name: 'wide window opens both', thumbs: 'open', notes: 'open', width: 1400, want: { thumbnails: true, annotations: true } },
    { name: 'narrow window: annotations wait for closed thumbnails', thumbs: 'open', notes: 'open', width: 1200, want: { thumbnails: true, annotations: false } },
    { name: 'narrow window with thumbnails closed', thumbs: 'closed', notes: 'open', width: 1200, want: { thumbnails: false, annotations: true } },
  ])('$name', ({ thumbs, notes, width, want }) => {
    if (thumbs !== null) localStorage.setItem('reader.thumbnails', thumbs);
    if (notes !== null) localStorage.setItem('reader.annotations', notes);
    expect(loadPanels(false, width)).toEqual(want);
  });

  it('embedded mode has both panels closed', () => {
    savePanels({ thumbnails: true, annotations: true });
    expect(loadPanels(true, 1600)).toEqual({ thumbnails: false, annotations: false });
  });
});
