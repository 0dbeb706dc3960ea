import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, json } from '../../foundation/api/testing/fakeService';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import type { Paper } from '../records';
import { PaperPreview } from './PaperPreview';
import { makeCalls, paper, WorkspaceHarness } from './testing/workspaceHarness';

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
const fetchMock = vi.mocked(serviceFetch);

// The embedded reader draws PDF pages, which the test document cannot; a probe shows what it was given.
vi.mock('../../reader/PdfReader', () => ({
  PdfReader: ({ paper: shown, embedded }: { paper: Paper; embedded?: boolean }) => (
    <p data-testid="reader">{`${shown.id} ${embedded === true ? 'embedded' : 'full'}`}</p>
  ),
}));

beforeEach(() => localStorage.clear());

describe('PaperPreview', () => {
  it('loads the record, offers a reload after a failure, shows the paper and closes', async () => {
    const service = fakeService(fetchMock, {
      'GET /api/papers/7': () => json({ detail: '文献不存在' }, 404),
    });
    const calls = makeCalls([]);
    render(
      <WorkspaceHarness
        calls={calls}
        groups={[]}
        initialView={{ kind: 'group', groupId: 1 }}
        initialSelected={{ kind: 'paper-preview', id: 7 }}
      >
        <PaperPreview paperId={7} />
      </WorkspaceHarness>,
    );
    expect(screen.getByText('加载中…')).toBeTruthy();
    await screen.findByText('预览加载失败');
    expect(screen.getByText('文献不存在')).toBeTruthy();

    service.route('GET /api/papers/7', () => json(paper({ id: 7, filename: 'deep.pdf' })));
    fireEvent.click(screen.getByRole('button', { name: '重新加载' }));
    await screen.findByText('deep.pdf');
    expect((await screen.findByTestId('reader')).textContent).toBe('7 embedded');

    fireEvent.click(screen.getByRole('button', { name: '收起预览' }));
    await waitFor(() => expect(calls.selected).toBeNull());
  });
});
