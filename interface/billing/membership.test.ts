import { describe, expect, it } from 'vitest';
import {
  formatBytes,
  formatDateTime,
  formatMoney,
  ledgerKindLabel,
  overviewAllowanceLevel,
  planDisplayName,
  storageLevel,
} from './membership';

const storage = (used: number, limit: number, over = false) => ({
  used_bytes: used,
  limit_bytes: limit,
  reserved_bytes: 0,
  over_limit: over,
  overage_bytes: 0,
});

describe('membership helpers', () => {
  it.each([
    ['free', 'Free'],
    ['plus', 'Pro'],
    ['pro', 'Max'],
    ['team', 'Team'],
    ['', ''],
  ])('shows plan %j as %j', (code, name) => expect(planDisplayName(code)).toBe(name));

  it('formats whole yuan without decimals and other amounts with two', () => {
    expect(formatMoney(3900)).toMatch(/^¥\s?39$/);
    expect(formatMoney(3990)).toMatch(/^¥\s?39\.90$/);
  });

  it.each([
    [1073741824, '1 GB'],
    [1610612736, '1.5 GB'],
    [5 * 1024 * 1024, '5 MB'],
    [1024 * 1024 * 1.25, '1.3 MB'],
    [0, '0 MB'],
  ])('formats %d bytes as %j', (bytes, text) => expect(formatBytes(bytes)).toBe(text));

  it('shows a dash for no time or an unreadable one', () => {
    expect(formatDateTime(null)).toBe('—');
    expect(formatDateTime('not a time')).toBe('—');
    expect(formatDateTime('2026-02-11T08:30:00Z')).toMatch(/2026/);
  });

  it.each([
    [storage(80, 100), 'watch'],
    [storage(79, 100), 'healthy'],
    [storage(95, 100), 'critical'],
    [storage(10, 100, true), 'critical'],
    [storage(5, 0), 'healthy'],
  ])('rates storage %j as %s', (usage, level) => expect(storageLevel(usage).level).toBe(level));

  it('rates the overview allowance critical at 10 % and watch at 30 %', () => {
    expect([10, 11, 30, 31].map(overviewAllowanceLevel)).toEqual(['critical', 'watch', 'watch', 'healthy']);
  });

  it('labels ledger kinds and shows unknown kinds as they are', () => {
    expect(['settle', 'reserve', 'refund', 'cycle_grant', 'mystery'].map(ledgerKindLabel)).toEqual([
      '任务结算',
      '任务冻结',
      '失败退回',
      '周期发放',
      'mystery',
    ]);
  });
});
