// The sidebar's account area against a fake service: the plan badge, the account menu with its
// storage card, and the way into the account overview.
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { User } from '../../foundation/api/accountTypes';
import { fakeService, json } from '../../foundation/api/testing/fakeService';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import { storeAccessToken } from '../../foundation/session/tokenStore';
import { Sidebar } from './Sidebar';

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));

const user = (role: string): User => ({
  id: 4,
  email: 'li@example.cn',
  full_name: '李雷',
  role,
  avatar_kind: 'default',
  avatar_key: '',
  preferred_model: '',
});

function show(role: string, plan: string, storage: Record<string, unknown> = {}) {
  storeAccessToken('a1');
  const service = fakeService(vi.mocked(serviceFetch), {
    'GET /api/membership/me': () => json({ plan_code: plan, plan_name: '', quota_enabled: true, remaining_percent: 60 }),
    'GET /api/membership/storage': () =>
      json({ used_bytes: 80, limit_bytes: 100, reserved_bytes: 0, over_limit: false, overage_bytes: 0, ...storage }),
  });
  render(
    <MemoryRouter>
      <Sidebar
        mode="review"
        phase="idle"
        onSwitchMode={() => {}}
        reviewAvailable
        view={{ kind: 'favorites' }}
        onOpenTool={() => {}}
        onOpenTheme={() => {}}
        usage={{ remaining_percent: 60 }}
        user={user(role)}
        onSignOut={async () => {}}
      />
    </MemoryRouter>,
  );
  return service;
}

beforeEach(() => localStorage.clear());

// The first test to open the overview loads its modules; on a busy machine that alone can take seconds.
describe('sidebar account area', { timeout: 20_000 }, () => {
  it.each([
    ['user', 'free', 'FREE'],
    ['admin', 'free', null],
    ['admin', 'pro', '✦MAX'],
  ])('a %s on plan %s sees the badge %s', async (role, plan, badge) => {
    const service = show(role, plan);
    await waitFor(() => expect(service.to('GET /api/membership/me')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    await waitFor(() =>
      expect(document.querySelector('.ws-account-name .membership-badge')?.textContent ?? null).toBe(badge),
    );
  });

  it('re-reads the plan when a purchase completes', async () => {
    const service = show('user', 'free');
    await screen.findByText('FREE');
    service.route('GET /api/membership/me', () => json({ plan_code: 'plus', plan_name: '' }));
    window.dispatchEvent(new Event('membership:refresh'));
    await screen.findByText('PRO', { exact: false });
  });

  it.each([
    ['pro', {}, 'watch', '已使用 80%', '管理'],
    ['plus', { used_bytes: 10, over_limit: true }, 'critical', '已超出上限，暂停新上传', '升级'],
  ])('on plan %s shows the storage card %j as %s', async (plan, storage, level, line, action) => {
    show('user', plan, storage);
    fireEvent.click(screen.getByRole('button', { name: '打开账号菜单' }));
    const menu = screen.getByRole('group', { name: '账号操作' });
    expect(document.activeElement?.textContent).toContain('会员与账户');
    await within(menu).findByText(line);
    expect(menu.querySelector('.ws-storage')?.className).toContain(`is-${level}`);
    fireEvent.click(within(menu).getByRole('button', { name: action }));
    const dialog = await screen.findByRole('dialog', { name: '会员与账户' });
    // "升级" opens the plans view, "管理" the overview.
    expect(within(dialog).queryByRole('button', { name: '前往会员中心' }) !== null).toBe(action === '升级');
  });

  it('keeps the account menu and the allowance popover apart, and closes the menu on Escape', () => {
    show('user', 'free');
    const avatar = screen.getByRole('button', { name: '打开账号菜单' });
    fireEvent.click(avatar);
    fireEvent.click(screen.getByRole('button', { name: /本周 AI 额度/ }));
    expect(screen.queryByRole('group', { name: '账号操作' })).toBeNull();
    expect(screen.getByRole('dialog', { name: '本周 AI 额度' })).toBeTruthy();
    fireEvent.click(avatar);
    expect(screen.queryByRole('dialog', { name: '本周 AI 额度' })).toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('group', { name: '账号操作' })).toBeNull();
    expect(document.activeElement).toBe(avatar);
  });

  it.each([
    ['the allowance details', /本周 AI 额度/, '查看账户明细'],
    ['the account menu', /打开账号菜单/, /^会员与账户/],
  ])('opens the account overview from %s and gives the focus back to the sidebar', async (_from, opener, entry) => {
    show('user', 'free');
    const button = screen.getByRole('button', { name: opener });
    fireEvent.click(button);
    fireEvent.click(screen.getByRole('button', { name: entry }));
    const dialog = await screen.findByRole('dialog', { name: '会员与账户' });
    expect(screen.queryByRole('dialog', { name: '本周 AI 额度' })).toBeNull();
    expect(screen.queryByRole('group', { name: '账号操作' })).toBeNull();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: '会员与账户' })).toBeNull();
    expect(document.activeElement).toBe(button);
  });
});
