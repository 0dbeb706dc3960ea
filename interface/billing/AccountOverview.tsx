// The workspace dialog "会员与账户": plan, allowance, storage, credits, benefits, recent orders and the
// allowance ledger. Purchases happen in the membership centre; the plans and credits views lead there.
import { useEffect, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { Dialog } from '../foundation/widgets';
import {
  allowanceCard,
  benefitRows,
  formatPoints,
  orderLine,
  type OverviewView,
  planActionLabel,
  planHeading,
  planValidity,
} from './accountOverview';
import { LedgerList } from './LedgerList';
import { formatBytes, storageLevel } from './membership';
import { MembershipBadge } from './MembershipBadge';
import { MembershipMeter } from './MembershipMeter';
import { type AccountOverviewData, useAccountOverview } from './useAccountOverview';
import './billing.css';

export interface AccountOverviewProps {
  open: boolean;
  initialView?: OverviewView;
  onClose: () => void;
}

/** Drops the members view and order from the location's query, replacing the entry. */
function useClearOverviewQuery(open: boolean, view: OverviewView) {
  const location = useLocation();
  const navigate = useNavigate();
  useEffect(() => {
    if (!open) return;
    const query = new URLSearchParams(location.search);
    if (!query.has('view') && !query.has('order')) return;
    query.delete('view');
    query.delete('order');
    const search = query.toString();
    void navigate({ pathname: location.pathname, search: search === '' ? '' : `?${search}`, hash: location.hash }, { replace: true });
    // Only opening and changing view clear the query; later location changes are the user's own.
  }, [open, view]);
}

function OverviewCards({ data, onView }: { data: AccountOverviewData; onView: (view: OverviewView) => void }) {
  const { state, storage } = data;
  const allowance = allowanceCard(state);
  const space = storage === null ? null : storageLevel(storage);
  return (
    <div className="account-cards">
      <section className="account-card account-plan" aria-label="当前方案">
        <div className="account-plan-head">
          <strong>{planHeading(state)}</strong>
          {state !== null && <MembershipBadge plan={state.plan_code} small showFree />}
        </div>
        <p>{planValidity(state)}</p>
        <button type="button" className="vm-button vm-button-primary" onClick={() => onView('plans')}>
          {planActionLabel(state?.plan_code)}
        </button>
      </section>
      <section className="account-card">
        <MembershipMeter
          label={allowance.title}
          percent={allowance.percent}
          valueText={allowance.value}
          level={allowance.level}
          note={allowance.line}
        />
      </section>
      <section className="account-card">
        <MembershipMeter
          label="云空间"
          percent={space?.percent ?? 0}
          valueText={space === null ? '—' : undefined}
          level={space?.level ?? 'healthy'}
          note={storage === null ? '—' : `${formatBytes(storage.used_bytes)} / ${formatBytes(storage.limit_bytes)}`}
        />
      </section>
      <section className="account-card" aria-label="AI 点数">
        <div className="membership-meter-head">
          <span>AI 点数</span>
          <strong>{formatPoints(data.points)}</strong>
        </div>
        <p>永不过期，周额度用完后自动使用</p>
        <button type="button" className="account-link" onClick={() => onView('credits')}>
          购买点数
        </button>
      </section>
    </div>
  );
}

function Benefits({ data }: { data: AccountOverviewData }) {
  const rows = benefitRows(data.state?.entitlements);
  return (
    <section className="account-section" aria-labelledby="account-benefits">
      <h3 id="account-benefits">当前权益</h3>
      <dl className="account-benefits">
        {rows.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

function RecentOrders({ data, onAll }: { data: AccountOverviewData; onAll: () => void }) {
  return (
    <section className="account-section" aria-labelledby="account-orders">
      <div className="account-section-head">
        <h3 id="account-orders">最近订单</h3>
        <button type="button" className="account-link" onClick={onAll}>
          全部记录
        </button>
      </div>
      {data.orders.length === 0 ? (
        <p className="account-empty">还没有订单</p>
      ) : (
        <ul className="account-orders">
          {data.orders.map((order) => {
            const line = orderLine(order);
            return (
              <li key={String(order.id)}>
                <span>{line.title}</span>
                <span>{line.date}</span>
                <span>{line.amount}</span>
                <span className={`account-order-status is-${order.status}`}>{line.status}</span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

/** The plans and credits views: buying happens in the membership centre. */
function StoreView({ view, onBack, onGo }: { view: 'plans' | 'credits'; onBack: () => void; onGo: () => void }) {
  return (
    <div className="account-store">
      <button type="button" className="account-link" onClick={onBack}>
        返回会员与账户
      </button>
      <h3>{view === 'plans' ? '会员方案' : 'AI 点数'}</h3>
      <p>{view === 'plans' ? '在会员中心选择方案并完成购买。' : '在会员中心购买 AI 点数。'}</p>
      <button type="button" className="vm-button vm-button-primary" onClick={onGo}>
        前往会员中心
      </button>
    </div>
  );
}

export function AccountOverview({ open, initialView = 'overview', onClose }: AccountOverviewProps) {
  const navigate = useNavigate();
  const [view, setView] = useState<OverviewView>(initialView);
  const [reloadKey, setReloadKey] = useState(0);
  useEffect(() => {
    if (open) setView(initialView);
  }, [open, initialView]);
  useClearOverviewQuery(open, view);
  const { data, loadOlder } = useAccountOverview(open && view === 'overview', reloadKey);
  if (!open) return null;

  const leaveFor = (address: string) => {
    onClose();
    void navigate(address);
  };
  const back = () => {
    setReloadKey((key) => key + 1);
    setView('overview');
  };

  return (
    <Dialog title="会员与账户" onDismiss={onClose} className="account-overview">
      <button type="button" className="account-close" aria-label="关闭" onClick={onClose}>
        ×
      </button>
      {view === 'overview' ? (
        <>
          {data.stateError !== null && (
            <p className="account-error" role="alert">
              {data.stateError}
            </p>
          )}
          <OverviewCards data={data} onView={setView} />
          <Benefits data={data} />
          <RecentOrders data={data} onAll={() => leaveFor('/membership?view=account')} />
          <LedgerList
            entries={data.ledger}
            hasMore={data.ledgerCursor !== null}
            loading={data.ledgerLoading}
            error={data.ledgerError}
            onMore={loadOlder}
          />
        </>
      ) : (
        <StoreView view={view} onBack={back} onGo={() => leaveFor(`/membership?view=${view}`)} />
      )}
    </Dialog>
  );
}
