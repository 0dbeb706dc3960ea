import { describe, expect, it } from 'vitest';
import {
  allowanceCard,
  benefitRows,
  formatPoints,
  ledgerDelta,
  ledgerPageOf,
  orderLine,
  ordersOf,
  planActionLabel,
  planHeading,
  planValidity,
} from './accountOverview';
import type { MembershipState } from './membership';

const state = (over: Partial<MembershipState> = {}): MembershipState => ({
  plan_code: 'free',
  plan_name: '',
  billing_interval: 'month',
  subscription_starts_at: null,
  subscription_ends_at: null,
  quota_period: 'week',
  quota_enabled: true,
  remaining_percent: 50,
  used_percent: 50,
  granted_units: 100,
  frozen_units: 0,
  balance_units: 50,
  available_units: 50,
  granted_tokens: 1000,
  quota_unit: 'token',
  next_refresh_at: null,
  scheduled_subscriptions: [],
  entitlements: { review_word_limit: 3000, paper_chat_limit: null, word_ai_enabled: false },
  ...over,
});

describe('account overview figures', () => {
  it.each([
    [{ remaining_percent: 10 }, '10%', 'critical'],
    [{ remaining_percent: 11 }, '11%', 'watch'],
    [{ remaining_percent: 30 }, '30%', 'watch'],
    [{ remaining_percent: 30.6 }, '31%', 'healthy'],
    [{ remaining_percent: -5 }, '0%', 'critical'],
    [{ quota_enabled: false, remaining_percent: 5 }, '—', 'healthy'],
  ])('rates the allowance of %j as %s (%s)', (over, value, level) => {
    const card = allowanceCard(state(over));
    expect([card.value, card.level]).toEqual([value, level]);
  });

  it('names the cycle and says when the figures are unavailable', () => {
    expect(allowanceCard(state({ quota_period: 'month' })).title).toBe('本周期 AI 额度');
    expect(allowanceCard(state()).line).toMatch(/^剩余 · 下次刷新 /);
    expect(allowanceCard(null)).toMatchObject({ title: '本周 AI 额度', value: '—', line: '额度暂不可用' });
  });

  it.each([
    [null, '…', '免费方案 · 升级后获得更多 AI 额度、云空间与 Word AI', '升级方案'],
    [state(), 'Free', '免费方案 · 升级后获得更多 AI 额度、云空间与 Word AI', '升级方案'],
    [
      state({ plan_code: 'plus', billing_interval: 'year', subscription_ends_at: '2027-01-02T03:04:00Z' }),
      'Pro 会员',
      /^有效期至 .+ · 年付$/,
      '升级方案',
    ],
    [state({ plan_code: 'pro', plan_name: '旗舰', subscription_ends_at: null }), '旗舰 会员', /^免费方案/, '续费'],
  ])('shows the plan card of %j', (value, heading, validity, action) => {
    expect(planHeading(value)).toBe(heading);
    expect(planValidity(value)).toMatch(validity);
    expect(planActionLabel(value?.plan_code)).toBe(action);
  });

  it('lists the benefits in force', () => {
    expect(benefitRows(state().entitlements)).toEqual([
      ['单次审校', '3000 词'],
      ['论文问答', '不限'],
      ['Word AI', '按日限次'],
    ]);
    expect(benefitRows({ review_word_limit: 8000, paper_chat_limit: 20, word_ai_enabled: true }).map((row) => row[1])).toEqual([
      '8000 词',
      '20 次/篇',
      '已开通',
    ]);
  });

  it.each([
    [1.23456, '1.235'],
    [2, '2'],
    [undefined, '—'],
    ['7', '—'],
  ])('shows a credit balance of %j as %s', (points, text) => {
    expect(formatPoints(points)).toBe(text);
  });

  it('reads orders from either list shape and labels them', () => {
    const order = { id: 'o1', status: 'refund_pending', product_type: 'membership', plan_code: 'pro', billing_interval: 'year', amount_fen: 3990 };
    expect(ordersOf({ items: [order, { id: 2 }] })).toEqual([order]);
    expect(ordersOf([order])).toEqual([order]);
    expect(ordersOf({ detail: 'x' })).toEqual([]);
    expect(orderLine(order)).toMatchObject({ title: 'Max · 年付', date: '—', status: '退款中' });
    expect(orderLine({ id: 3, status: 'odd', product_type: 'credits' })).toMatchObject({ title: 'AI 点数', status: 'odd' });
  });

  it.each([
    [-2.5, '−2.5%'],
    [100, '+100%'],
    [0, '0%'],
    [null, '—'],
  ])('shows a ledger change of %j as %s', (delta, text) => {
    expect(ledgerDelta({ relative_delta_percent: delta })).toBe(text);
  });

  it('keeps the ledger cursor and drops unreadable entries', () => {
    const entry = { id: 9, kind: 'settle', created_at: '2026-01-01T00:00:00Z' };
    expect(ledgerPageOf({ items: [entry, { kind: 'x' }], next_cursor: '7' })).toEqual({ items: [entry], nextCursor: '7' });
    expect(ledgerPageOf({ items: [], next_cursor: null }).nextCursor).toBeNull();
    expect(ledgerPageOf('nonsense')).toEqual({ items: [], nextCursor: null });
  });
});
