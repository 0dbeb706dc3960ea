// The account overview against a fake service: what it reads, paging the ledger, dropping overtaken
// answers, and the dialog's keyboard behaviour.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, json } from '../foundation/api/testing/fakeService';
import { serviceFetch } from '../foundation/platform/serviceFetch';
import { storeAccessToken } from '../foundation/session/tokenStore';
import { AccountOverview } from './AccountOverview';
import { MembershipBadge } from './MembershipBadge';

vi.mock('../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));

const me = {
  plan_code: 'pro',
  plan_name: '',
  billing_interval: 'month',
  subscription_ends_at: '2027-03-01T00:00:00Z',
  quota_period: 'week',
  quota_enabled: true,
  remaining_percent: 8,
  next_refresh_at: '2027-01-04T00:00:00Z',
  entitlements: { review_word_limit: 20000, paper_chat_limit: null, word_ai_enabled: true },
};
const entry = (id: number, kind: string, delta: number | null) => ({
  id,
  kind,
  created_at: '2026-12-16T08:00:00Z',
  relative_delta_percent: delta,
  task_id: `task-${id}`,
  order_id: null,
  frozen_delta_units: 0,
  reason: '',
});

function serve() {
  storeAccessToken('a1');
  return fakeService(vi.mocked(serviceFetch), {
    'GET /api/membership/me': () => json(me),
    'GET /api/membership/storage': () =>
      json({ used_bytes: 96, limit_bytes: 100, reserved_bytes: 0, over_limit: false, overage_bytes: 0 }),
    'GET /api/membership/ledger': (request) =>
      request.query.get('before_id') === '7'
        ? json({ items: [entry(6, 'grant', 100)], next_cursor: null })
        : json({ items: [entry(8, 'settle', -2.5), entry(7, 'reserve', null)], next_cursor: '7' }),
  });
}

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname + location.search}</output>;
}

function Opener({ initialView }: { initialView?: 'overview' | 'plans' }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        打开
      </button>
      <AccountOverview open={open} initialView={initialView} onClose={() => setOpen(false)} />
    </>
  );
}

const show = (start = '/app?view=account&order=9&tab=2', initialView?: 'overview' | 'plans') => {
  render(
    <MemoryRouter initialEntries={[start]}>
      <Routes>
        <Route path="*" element={<Opener initialView={initialView} />} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
  const opener = screen.getByRole('button', { name: '打开' });
  opener.focus();
  fireEvent.click(opener);
  return { opener, dialog: screen.getByRole('dialog', { name: '会员与账户' }) };
};

beforeEach(() => {
  localStorage.clear();
});

describe('AccountOverview', { timeout: 20_000 }, () => {
  it('shows plan, allowance, storage and the ledger, and pages back through the ledger', async () => {
    const service = serve();
    const { dialog } = show();
    await within(dialog).findByText('Max 会员');
    const view = within(dialog);
    expect(view.getByText('MAX').className).toContain('is-small');
    expect(view.getByRole('button', { name: '续费' })).toBeTruthy();
    expect(view.getByRole('meter', { name: '本周 AI 额度' }).getAttribute('aria-valuetext')).toBe('8%');
    expect(view.getByRole('meter', { name: '本周 AI 额度' }).closest('.membership-meter')?.className).toContain('is-critical');
    expect(view.getByRole('meter', { name: '云空间' }).closest('.membership-meter')?.className).toContain('is-critical');
    // Credits and orders are not offered by this service: their cards stay empty, nothing is reported.
    expect(view.getByText('还没有订单')).toBeTruthy();
    expect(view.queryByRole('alert')).toBeNull();
    expect(service.to('GET /api/payments/orders')[0]?.query.get('limit')).toBe('5');

    const rows = () => view.getAllByRole('row').slice(1).map((row) => row.textContent);
    expect(rows()).toEqual([expect.stringContaining('任务结算−2.5%task-8'), expect.stringContaining('任务冻结—task-7')]);
    fireEvent.click(view.getByRole('button', { name: '加载更早明细' }));
    await waitFor(() => expect(rows()).toHaveLength(3));
    expect(rows()[2]).toContain('周期发放+100%');
    expect(view.queryByRole('button', { name: '加载更早明细' })).toBeNull();
    // Opening removed the view and order members from the address, keeping the rest.
    expect(screen.getByTestId('where').textContent).toBe('/app?tab=2');
  });

  it('says so when the membership cannot be read', async () => {
    const service = serve();
    service.route('GET /api/membership/me', () => json({ detail: 'boom' }, 500));
    const { dialog } = show();
    expect((await within(dialog).findByRole('alert')).textContent).toBe('会员信息暂时无法读取，请稍后重试。');
  });

  it('drops the answer of a load that a newer one overtook', async () => {
    const service = serve();
    let release: (response: Response) => void = () => {};
    service.route('GET /api/membership/me', () => new Promise<Response>((resolve) => (release = resolve)));
    const { dialog } = show('/app', 'plans');
    // Going back from the plans view loads; a second round starts before the first answers.
    fireEvent.click(within(dialog).getByRole('button', { name: '返回会员与账户' }));
    const first = release;
    fireEvent.click(within(dialog).getByRole('button', { name: '升级方案' })); // still loading
    fireEvent.click(within(dialog).getByRole('button', { name: '返回会员与账户' }));
    const second = release;
    await act(async () => second(json({ ...me, plan_code: 'plus' })));
    await within(dialog).findByText('Pro 会员');
    await act(async () => first(json(me)));
    expect(within(dialog).queryByText('Max 会员')).toBeNull();
    expect(within(dialog).getByText('Pro 会员')).toBeTruthy();
  });

  it('closes on Escape and gives the focus back to its opener', async () => {
    serve();
    const { opener, dialog } = show();
    await within(dialog).findByText('Max 会员');
    expect(dialog.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('leads purchases to the membership centre', async () => {
    serve();
    const { dialog } = show('/app');
    fireEvent.click(await within(dialog).findByRole('button', { name: '续费' }));
    fireEvent.click(within(dialog).getByRole('button', { name: '前往会员中心' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByTestId('where').textContent).toBe('/membership?view=plans');
  });
});

describe('MembershipBadge', () => {
  it.each([
    ['free', false, null, ''],
    ['free', true, 'FREE', 'Vellumora Free'],
    ['plus', false, '◆PRO', 'Vellumora Pro'],
    ['pro', false, '✦MAX', 'Vellumora Max'],
  ])('shows plan %s (showFree %s) as %s', (plan, showFree, text, title) => {
    const { container } = render(<MembershipBadge plan={plan} showFree={showFree} />);
    const badge = container.querySelector('.membership-badge');
    expect(badge?.textContent ?? null).toBe(text);
    if (badge !== null) {
      expect(badge.getAttribute('title')).toBe(title);
      expect(badge.classList.contains(`is-${plan}`)).toBe(true);
    }
  });
});
