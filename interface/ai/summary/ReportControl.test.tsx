import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '../../foundation/api/testing/fakeService';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import { ReportControl } from './ReportControl';

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

afterEach(() => vi.clearAllMocks());

describe('the report control', () => {
  it.each<[string, () => Response, string | null]>([
    ['a recorded report', () => json({ ok: true }), null],
    ['an answer that it was reported already', () => json({ detail: '你已举报过该内容' }, 409), null],
    ['another failure', () => json({ detail: '服务暂时不可用' }, 503), '服务暂时不可用'],
  ])('after %s', async (_name, answer, failure) => {
    const service = fakeService(vi.mocked(serviceFetch), {
      'GET /api/summaries/8/report': () => json({ reported: false }),
      'POST /api/summaries/8/report': answer,
    });
    render(<ReportControl summaryId={8} />);
    const button = await screen.findByRole('button', { name: '举报' });
    await vi.waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(button);
    fireEvent.change(screen.getByLabelText('举报原因'), { target: { value: 'privacy' } });
    fireEvent.change(screen.getByLabelText('补充说明（可选）'), { target: { value: '  含有个人信息  ' } });
    fireEvent.click(screen.getByRole('button', { name: '提交举报' }));
    if (failure === null) {
      expect(await screen.findByText('举报已提交')).toBeTruthy();
      fireEvent.click(screen.getByRole('button', { name: '完成' }));
      expect(((await screen.findByRole('button', { name: '已举报' })) as HTMLButtonElement).disabled).toBe(true);
    } else {
      expect((await screen.findByRole('alert')).textContent).toBe(failure);
      expect(screen.getByRole('dialog')).toBeTruthy();
    }
    expect(service.to('POST /api/summaries/8/report')[0]?.body).toEqual({ reason: 'privacy', details: '含有个人信息' });
  });
});
