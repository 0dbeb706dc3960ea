import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../foundation/api';
import { createAnnotations, hitAnnotation, parseAnnotation, sortAnnotations, type Annotation } from './annotations';

const stored = (id: number, page: number, y: number, extra: Partial<Annotation> = {}): Annotation => ({
  id,
  page,
  kind: 'highlight',
  color: '#FFD400',
  rects: [{ x: 0.1, y, w: 0.5, h: 0.05 }],
  text: 'text',
  comment: null,
  ...extra,
});

afterEach(() => vi.restoreAllMocks());

describe('createAnnotations', () => {
  const pages = [
    { page: 3, rects: [{ x: 0.1, y: 0.9, w: 0.3, h: 0.02 }], aspect: 1.3 },
    { page: 4, rects: [{ x: 0.1, y: 0.05, w: 0.2, h: 0.02 }, { x: 0.305, y: 0.05, w: 0.2, h: 0.02 }], aspect: 1.3 },
  ];
  const echo = (paperId: number | string, body: unknown) =>
    Promise.resolve({ id: Number(paperId) * 100 + (body as { page: number }).page, ...(body as object) });

  it('sends one creation per page, with line boxes and the same text', async () => {
    const create = vi.spyOn(api, 'createAnnotation').mockImplementation(echo as typeof api.createAnnotation);
    const created = await createAnnotations(7, pages, { kind: 'highlight', color: '#00C68D', text: 'across pages' });
    expect(create).toHaveBeenCalledTimes(2);
    const round = (value: number) => Math.round(value * 1e6) / 1e6;
    const sent = create.mock.calls.map(([, body]) => {
      const { rects, ...rest } = body as { rects: { x: number; y: number; w: number; h: number }[] };
      return { ...rest, rects: rects.map((rect) => ({ x: round(rect.x), y: round(rect.y), w: round(rect.w), h: round(rect.h) })) };
    });
    expect(sent).toEqual([
      { page: 3, kind: 'highlight', color: '#00C68D', rects: [{ x: 0.1, y: 0.9, w: 0.3, h: 0.02 }], text: 'across pages' },
      { page: 4, kind: 'highlight', color: '#00C68D', rects: [{ x: 0.1, y: 0.05, w: 0.405, h: 0.02 }], text: 'across pages' },
    ]);
    expect(created.map((a) => [a.id, a.page, a.text])).toEqual([
      [703, 3, 'across pages'],
      [704, 4, 'across pages'],
    ]);
  });

  it('skips a page the service refuses, silently', async () => {
    vi.spyOn(api, 'createAnnotation').mockImplementation(((paperId: number, body: { page: number }) =>
      body.page === 3 ? Promise.reject(new Error('请求失败 (500)')) : echo(paperId, body)) as typeof api.createAnnotation);
    const created = await createAnnotations(7, pages, { kind: 'underline', color: '#c1121f', text: 't' });
    expect(created.map((a) => a.page)).toEqual([4]);
  });

  it('notes always use the note blue and carry the comment', async () => {
    const create = vi.spyOn(api, 'createAnnotation').mockImplementation(echo as typeof api.createAnnotation);
    const [note] = await createAnnotations(7, pages.slice(0, 1), { kind: 'note', color: '#c1121f', text: '', comment: 'check' });
    expect(create.mock.calls[0]?.[1]).toMatchObject({ kind: 'note', color: '#2563EB', comment: 'check' });
    expect(note).toMatchObject({ kind: 'note', comment: 'check', text: '' });
  });

  it('keeps the text within what the service stores', async () => {
    const create = vi.spyOn(api, 'createAnnotation').mockImplementation(echo as typeof api.createAnnotation);
    await createAnnotations(7, pages.slice(0, 1), { kind: 'highlight', color: '#FFD400', text: '字'.repeat(12_000) });
    expect(Array.from((create.mock.calls[0]?.[1] as { text: string }).text)).toHaveLength(10_000);
  });
});

describe('annotation records', () => {
  it('drops records without an id, page, known kind or rectangle', () => {
    const good = { id: 1, page: 2, kind: 'note', color: '#2563EB', rects: [{ x: 0, y: 0, w: 0.5, h: 0.1 }], text: 'a', comment: 'b' };
    expect(parseAnnotation(good)).toEqual(good);
    expect(parseAnnotation({ ...good, id: 0 })).toBeNull();
    expect(parseAnnotation({ ...good, page: 0 })).toBeNull();
    expect(parseAnnotation({ ...good, kind: 'circle' })).toBeNull();
    expect(parseAnnotation({ ...good, rects: [{ x: 2, y: 0, w: 0.1, h: 0.1 }] })).toBeNull();
  });

  it('sorts by page, first rectangle top, then id', () => {
    const list = [stored(5, 2, 0.1), stored(4, 1, 0.5), stored(3, 1, 0.2), stored(2, 1, 0.2)];
    expect(sortAnnotations(list).map((a) => a.id)).toEqual([2, 3, 4, 5]);
  });

  it('hits the first annotation in list order where two overlap', () => {
    const list = [stored(9, 1, 0.1), stored(3, 1, 0.12), stored(4, 2, 0.1)];
    expect(hitAnnotation(list, 1, 0.3, 0.13)?.id).toBe(9);
    expect(hitAnnotation(list, 1, 0.3, 0.165)?.id).toBe(3);
    expect(hitAnnotation(list, 1, 0.05, 0.13)).toBeNull();
  });
});
