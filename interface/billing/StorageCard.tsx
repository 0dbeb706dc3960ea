// The account menu's cloud storage card. Storage is read each time the card appears (the menu opens);
// a failed read leaves the loading text.
import { useEffect, useState } from 'react';
import { membershipApi } from '../foundation/api';
import type { OverviewView } from './accountOverview';
import { formatBytes, type StorageUsage, storageLevel } from './membership';
import { MeterBar } from './MeterBar';
import './billing.css';

export interface StorageCardProps {
  plan: string | null;
  onOpenAccount: (view: OverviewView) => void;
}

export function StorageCard({ plan, onOpenAccount }: StorageCardProps) {
  const [storage, setStorage] = useState<StorageUsage | null>(null);
  useEffect(() => {
    const controller = new AbortController();
    membershipApi.storage<StorageUsage>(controller.signal).then(
      (answer) => {
        if (!controller.signal.aborted && typeof answer === 'object' && answer !== null) setStorage(answer);
      },
      () => undefined,
    );
    return () => controller.abort();
  }, []);
  const figures = storage === null ? null : storageLevel(storage);
  const line =
    storage === null || figures === null
      ? '正在读取…'
      : storage.over_limit
        ? '已超出上限，暂停新上传'
        : `已使用 ${Math.round(figures.percent)}%`;
  return (
    <div className={`ws-storage membership-meter is-${figures?.level ?? 'healthy'}`}>
      <div className="membership-meter-head">
        <span>云空间</span>
        <span>{storage === null ? '—' : `${formatBytes(storage.used_bytes)} / ${formatBytes(storage.limit_bytes)}`}</span>
      </div>
      <MeterBar label="云空间" percent={figures?.percent ?? 0} valueText={line} />
      <div className="membership-meter-head">
        <span className="membership-meter-note">{line}</span>
        <button
          type="button"
          className="account-link"
          onClick={() => onOpenAccount(plan === 'pro' ? 'overview' : 'plans')}
        >
          {plan === 'pro' ? '管理' : '升级'}
        </button>
      </div>
    </div>
  );
}
