import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService, json } from '../../foundation/api/testing/fakeService';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import { ShareDialog } from './ShareDialog';

// Pages and dialogs compile on first use under the runner, slowly on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));

const paper = { id: 7, filename: 'paper.pdf' };
const made = (id: number, variant = 'original') => ({
  id,
  public_id: `Ab0_-Ab0_-Ab0_-Ab0_-A${id}`,
  share_secret: 'S'.repeat(43),
  variant,
  expires_at: '2030-01-01T00:00:00Z',
  revoked_at: null,
});

afterEach(() => sessionStorage.clear());

describe('ShareDialog', () => {
  it('shows the new link as origin/share/<public id>#k=<secret> and lists the share without its secret', async () => {
    const service = fakeService(vi.mocked(serviceFetch), {
      'GET /api/papers/7/shares': () => json([]),
      'POST /api/papers/7/shares': () => json(made(3), 201),
    });
    render(<ShareDialog paper={paper} onClose={() => undefined} />);
    await screen.findByText('0 个');
    fireEvent.click(screen.getByRole('button', { name: /生成微信分享链接/ }));
    const field = await screen.findByLabelText<HTMLInputElement>('分享链接');
    expect(field.value).toBe(`${window.location.origin}/share/Ab0_-Ab0_-Ab0_-Ab0_-A3#k=${'S'.repeat(43)}`);
    expect(service.to('POST /api/papers/7/shares')[0]?.body).toEqual({ variant: 'original', expires_in_days: 7 });
    expect(screen.getByText('1 个')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /显示二维码/ }));
    expect(screen.getByRole('img', { name: '分享链接二维码' })).toBeTruthy();
  });

  it('revokes a share whose creation lands after the variant changed, and shows nothing of it', async () => {
    let answer: (response: Response) => void = () => undefined;
    const service = fakeService(vi.mocked(serviceFetch), {
      'GET /api/papers/7/shares': () => json([]),
      'POST /api/papers/7/shares': () => new Promise<Response>((resolve) => (answer = resolve)),
      'DELETE /api/shares/9': () => new Response(null, { status: 204 }),
    });
    render(<ShareDialog paper={paper} onClose={() => undefined} />);
    await screen.findByText('0 个');
    fireEvent.click(screen.getByRole('button', { name: /生成微信分享链接/ }));
    await waitFor(() => expect(service.to('POST /api/papers/7/shares')).toHaveLength(1));
    fireEvent.click(screen.getByRole('radio', { name: /带笔记 PDF/ }));
    answer(json(made(9), 201));
    await waitFor(() => expect(service.to('DELETE /api/shares/9')).toHaveLength(1));
    expect(screen.queryByLabelText('分享链接')).toBeNull();
    expect(screen.getByText('0 个')).toBeTruthy();
  });

  it('says so when the existing shares cannot be read', async () => {
    fakeService(vi.mocked(serviceFetch), { 'GET /api/papers/7/shares': () => json({ detail: 'x' }, 500) });
    render(<ShareDialog paper={paper} onClose={() => undefined} />);
    await screen.findByText('暂时无法读取已有分享，可稍后重试');
  });
});
