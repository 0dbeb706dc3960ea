import { fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { describe, expect, it } from 'vitest';
import { AllowancePanel } from './AllowancePanel';
import type { UsageSummary } from './context';

const show = (usage: UsageSummary | null) =>
  render(
    <MemoryRouter>
      <AllowancePanel usage={usage} />
    </MemoryRouter>,
  );

describe('AllowancePanel', () => {
  it('shows the loading state until the first answer', () => {
    show(null);
    const toggle = screen.getByRole('button', { name: /本周 AI 额度/ });
    expect(toggle.getAttribute('title')).toBe('正在加载 AI 额度');
    expect(toggle.textContent).toContain('…');
  });

  it.each([
    [{ remaining_percent: 15 }, 'is-critical', '15%'],
    [{ remaining_percent: 16 }, 'is-watch', '16%'],
    [{ remaining_percent: 56 }, 'is-healthy', '56%'],
    [{ remaining_percent: 140 }, 'is-healthy', '100%'],
    [{}, 'is-critical', '0%'],
    [{ unlimited: true, remaining_percent: 3 }, 'is-unlimited', '不限'],
  ])('rates %j as %s showing %s', (usage, level, value) => {
    const { container } = show(usage);
    expect(container.querySelector('.ws-allowance')?.classList.contains(level)).toBe(true);
    expect(screen.getByRole('meter').getAttribute('aria-valuetext')).toBe(value);
  });

  it('fills the bar for an unlimited account and says so in the tooltip', () => {
    const { container } = show({ unlimited: true });
    expect((container.querySelector('.ws-allowance-fill') as HTMLElement).style.width).toBe('100%');
    expect(screen.getByRole('button', { name: /本周 AI 额度/ }).getAttribute('title')).toBe('查看额度详情；剩余：无限');
  });

  it.each([
    [{ period: 'month', next_task_source: 'purchased_point', resets_at: null }, 'MEMBERSHIP ALLOWANCE', '会员 AI 额度', '下一任务自动使用已购 AI 点数', '刷新时间暂不可用'],
    [{ period: 'week', next_task_source: 'weekly_pending', resets_at: '2026-02-16T00:00:00Z' }, 'WEEKLY ALLOWANCE', '本周 AI 额度', '额度记录正在核对', '下次刷新：'],
    [{ next_task_source: 'weekly' }, 'WEEKLY ALLOWANCE', '本周 AI 额度', '总结 · 翻译 · 问答 · 审校 · 润色', '刷新时间暂不可用'],
  ])('opens and closes the details of %j', (usage, eyebrow, heading, line, footer) => {
    show({ remaining_percent: 40, ...usage });
    fireEvent.click(screen.getByRole('button', { name: /本周 AI 额度/ }));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain(eyebrow);
    expect(dialog.textContent).toContain(heading);
    expect(dialog.textContent).toContain('当前登录用户的实时额度');
    expect(dialog.textContent).toContain(line);
    expect(dialog.textContent).toContain(footer);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
