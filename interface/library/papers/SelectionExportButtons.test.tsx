// Exporting the selected papers: the request each button sends and the name the download is saved under.
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, json } from '../../foundation/api/testing/fakeService';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import { storeAccessToken } from '../../foundation/session/tokenStore';
import { SelectionExportButtons } from './SelectionExportButtons';

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));

let saved: string[] = [];

beforeEach(() => {
  localStorage.clear();
  storeAccessToken('stale');
  saved = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    saved.push(this.download);
  });
  vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:x');
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
});

afterEach(() => {
  storeAccessToken(null);
  vi.restoreAllMocks();
});

describe('SelectionExportButtons', () => {
  it.each([
    ['ZIP', 'zip', 'attachment; filename="renamed_papers.zip"', 'renamed_papers.zip'],
    ['BibTeX', 'bib', "attachment; filename*=UTF-8''%E6%96%87%E7%8C%AE.bib", '文献.bib'],
    ['RIS', 'ris', null, 'references.ris'],
  ])('%s posts the selected ids and saves the answer as the service names it', async (label, path, disposition, name) => {
    const service = fakeService(vi.mocked(serviceFetch), {
      [`POST /api/papers/export/${path}`]: (request) =>
        request.headers.get('authorization') === 'Bearer fresh'
          ? new Response('data', { headers: disposition === null ? {} : { 'content-disposition': disposition } })
          : new Response(null, { status: 401 }),
      'POST /api/auth/refresh': () => json({ access_token: 'fresh' }),
    });
    render(<SelectionExportButtons ids={[5, 3]} disabled={false} />);
    fireEvent.click(screen.getByRole('button', { name: label }));
    await waitFor(() => expect(saved).toEqual([name]));
    const sent = service.to(`POST /api/papers/export/${path}`);
    // The renewed request carries the same body.
    expect(sent.map((request) => request.body)).toEqual([{ paper_ids: [5, 3] }, { paper_ids: [5, 3] }]);
    expect(sent[1]?.headers.get('content-type')).toBe('application/json');
    expect(sent[1]?.headers.get('x-csrf-protection')).toBe('1');
  });

  it('reports a refused export and keeps the buttons usable', async () => {
    storeAccessToken('a1');
    fakeService(vi.mocked(serviceFetch), { 'POST /api/papers/export/bib': () => json({ detail: 'no' }, 400) });
    render(<SelectionExportButtons ids={[1]} disabled={false} />);
    fireEvent.click(screen.getByRole('button', { name: 'BibTeX' }));
    expect((await screen.findByRole('alert')).textContent).toBe('下载失败 (400)');
    expect(saved).toEqual([]);
    expect((screen.getByRole('button', { name: 'BibTeX' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
