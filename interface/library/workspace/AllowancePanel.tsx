// The sidebar's AI allowance: a bar with the remaining share of the cycle, and a popover with the
// details. The bar shows the loading state until the first answer.
import { useEffect, useId, useRef, useState } from 'react';
import { formatDateTime } from '../../billing/membership';
import { MeterBar } from '../../billing/MeterBar';
import type { UsageSummary } from './context';
import { usageLevel } from './useUsage';

function nextTaskLine(source: string | undefined): string {
  if (source === 'purchased_point') return '下一任务自动使用已购 AI 点数';
  if (source === 'weekly_pending') return '额度记录正在核对';
  return '总结 · 翻译 · 问答 · 审校 · 润色';
}

interface PopoverProps {
  usage: UsageSummary;
  id: string;
  onClose: () => void;
  onOpenAccount: () => void;
}

function AllowancePopover({ usage, id, onClose, onOpenAccount }: PopoverProps) {
  const monthly = usage.period === 'month';
  const { percent, level } = usageLevel(usage);
  const unlimited = level === 'unlimited';
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div className="ws-allowance-popover" id={id} role="dialog" aria-label={monthly ? '会员 AI 额度' : '本周 AI 额度'} ref={panel}>
      <div className="ws-allowance-popover-head">
        <small>{monthly ? 'MEMBERSHIP ALLOWANCE' : 'WEEKLY ALLOWANCE'}</small>
        <strong>{monthly ? '会员 AI 额度' : '本周 AI 额度'}</strong>
        <span>{unlimited ? '管理员账户 · 不受额度限制' : '当前登录用户的实时额度'}</span>
        <button type="button" className="ws-allowance-close" onClick={onClose}>
          关闭
        </button>
      </div>
      <div className={`ws-allowance-card is-${level}`}>
        <div className="ws-allowance-head">
          <span>所有 AI 功能共用</span>
          <span>
            剩余 <strong>{unlimited ? '∞' : `${Math.round(percent)}%`}</strong>
          </span>
        </div>
        <div className="ws-allowance-track" aria-hidden="true">
          <span className="ws-allowance-fill" style={{ width: `${percent}%` }} />
        </div>
        <p>{nextTaskLine(usage.next_task_source)}</p>
        <button type="button" className="ws-allowance-link" onClick={() => {
            onClose();
            onOpenAccount();
          }}>
          查看账户明细
        </button>
      </div>
      <p className="ws-allowance-foot">
        {usage.resets_at ? `下次刷新：${formatDateTime(usage.resets_at)}` : '刷新时间暂不可用'}
      </p>
    </div>
  );
}

export interface AllowancePanelProps {
  /** null while the first answer is awaited. */
  usage: UsageSummary | null;
  /** The popover's open state when the sidebar keeps it (it excludes the account menu). */
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  /** "查看账户明细": opens the account overview. */
  onOpenAccount?: () => void;
}

/** The allowance bar and its popover. */
export function AllowancePanel({ usage, open: openProp, onOpenChange, onOpenAccount = () => {} }: AllowancePanelProps) {
  const [ownOpen, setOwnOpen] = useState(false);
  const toggle = useRef<HTMLButtonElement>(null);
  const open = openProp ?? ownOpen;
  const setOpen = (next: boolean) => {
    setOwnOpen(next);
    onOpenChange?.(next);
  };
  const popoverId = useId();
  const loading = usage === null;
  const { percent, level } = loading ? { percent: 0, level: 'loading' } : usageLevel(usage);
  const value = loading ? '…' : level === 'unlimited' ? '不限' : `${Math.round(percent)}%`;
  const tooltip = loading
    ? '正在加载 AI 额度'
    : `查看额度详情；剩余：${level === 'unlimited' ? '无限' : `${Math.round(percent)}%`}`;
  return (
    <div className={`ws-allowance is-${level}`}>
      <button
        ref={toggle}
        type="button"
        className="ws-allowance-toggle"
        title={tooltip}
        aria-expanded={open}
        aria-controls={open ? popoverId : undefined}
        disabled={loading}
        onClick={() => setOpen(!open)}
      >
        <span className="ws-allowance-head">
          <span>本周 AI 额度</span>
          <strong>{value}</strong>
        </span>
        <MeterBar label="本周 AI 额度" percent={percent} valueText={value} classPrefix="ws-allowance" />
      </button>
      {open && usage !== null && (
        <AllowancePopover
          usage={usage}
          id={popoverId}
          onClose={() => setOpen(false)}
          onOpenAccount={() => {
            // The overview hands the focus back to its opener; the popover's link is gone by then.
            toggle.current?.focus();
            onOpenAccount();
          }}
        />
      )}
    </div>
  );
}
