// What the account overview shows, worked out from the service's answers: the plan card, the allowance
// card, credits, plan benefits, recent orders and allowance ledger lines. Pure functions; the dialog
// only renders their results.
import {
  clampPercent,
  formatDateTime,
  formatMoney,
  type MembershipEntitlements,
  type MembershipLedgerEntry,
  type MembershipState,
  overviewAllowanceLevel,
  planDisplayName,
  type StorageLevel,
} from './membership';

export type OverviewView = 'overview' | 'plans' | 'credits';

export const intervalLabel = (interval: string | null | undefined) => (interval === 'year' ? '年付' : '月付');

const isPaid = (code: string) => code !== '' && code !== 'free';

/** "Pro 会员" for a paid plan, "Free" for the free plan, "…" before the first answer. */
export function planHeading(state: MembershipState | null): string {
  if (state === null) return '…';
  const name = state.plan_name !== '' ? state.plan_name : planDisplayName(state.plan_code);
  return isPaid(state.plan_code) ? `${name} 会员` : name;
}

export function planValidity(state: MembershipState | null): string {
  if (state !== null && isPaid(state.plan_code) && state.subscription_ends_at) {
    return `有效期至 ${formatDateTime(state.subscription_ends_at)} · ${intervalLabel(state.billing_interval)}`;
  }
  return '免费方案 · 升级后获得更多 AI 额度、云空间与 Word AI';
}

/** The plan card's button: Max members renew, everyone else upgrades. */
export const planActionLabel = (code: string | null | undefined) => (code === 'pro' ? '续费' : '升级方案');

export interface AllowanceCard {
  title: string;
  /** The rounded remaining percent, "—" when the figures are not valid (or not read yet). */
  value: string;
  percent: number;
  level: StorageLevel;
  line: string;
}

export function allowanceCard(state: MembershipState | null): AllowanceCard {
  const title = state?.quota_period === 'month' ? '本周期 AI 额度' : '本周 AI 额度';
  if (state === null || !state.quota_enabled) {
    return { title, value: '—', percent: 0, level: 'healthy', line: '额度暂不可用' };
  }
  const percent = clampPercent(state.remaining_percent);
  return {
    title,
    value: `${Math.round(percent)}%`,
    percent,
    level: overviewAllowanceLevel(percent),
    line: `剩余 · 下次刷新 ${formatDateTime(state.next_refresh_at)}`,
  };
}

/** A credit balance with at most three decimals; "—" when unknown. */
export function formatPoints(points: unknown): string {
  if (typeof points !== 'number' || !Number.isFinite(points)) return '—';
  return String(Number(points.toFixed(3)));
}

export function benefitRows(entitlements: MembershipEntitlements | null | undefined): [string, string][] {
  if (!entitlements) return [];
  return [
    ['单次审校', `${entitlements.review_word_limit} 词`],
    ['论文问答', entitlements.paper_chat_limit === null ? '不限' : `${entitlements.paper_chat_limit} 次/篇`],
    ['Word AI', entitlements.word_ai_enabled ? '已开通' : '按日限次'],
  ];
}

const orderStatusLabels: Readonly<Record<string, string>> = {
  pending: '待支付',
  paid: '已支付',
  closed: '已关闭',
  failed: '失败',
  refund_pending: '退款中',
  refunded: '已退款',
  partially_refunded: '部分退款',
};

export const orderStatusLabel = (status: string) => orderStatusLabels[status] ?? status;

/** The fields of a payment order the overview lists. */
export interface OrderSummary {
  id: string | number;
  status: string;
  product_type?: string;
  plan_code?: string | null;
  billing_interval?: string | null;
  amount_fen?: number;
  created_at?: string | null;
  paid_at?: string | null;
}

export function orderLine(order: OrderSummary): { title: string; date: string; amount: string; status: string } {
  const title =
    order.product_type === 'credits'
      ? 'AI 点数'
      : `${planDisplayName(order.plan_code ?? '')} · ${intervalLabel(order.billing_interval)}`;
  return {
    title,
    date: formatDateTime(order.paid_at ?? order.created_at),
    amount: formatMoney(order.amount_fen ?? 0),
    status: orderStatusLabel(order.status),
  };
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The orders of a list answer ({items} or {orders} or a bare list); an unreadable answer is empty. */
export function ordersOf(answer: unknown): OrderSummary[] {
  const list = Array.isArray(answer)
    ? answer
    : isRecord(answer)
      ? (answer.items ?? answer.orders)
      : undefined;
  if (!Array.isArray(list)) return [];
  return list.filter(
    (item): item is OrderSummary =>
      isRecord(item) && (typeof item.id === 'string' || typeof item.id === 'number') && typeof item.status === 'string',
  );
}

export interface LedgerPage {
  items: MembershipLedgerEntry[];
  nextCursor: string | null;
}

/** A ledger answer {items, next_cursor}; entries without an id or kind are dropped. */
export function ledgerPageOf(answer: unknown): LedgerPage {
  if (!isRecord(answer)) return { items: [], nextCursor: null };
  const items = Array.isArray(answer.items)
    ? answer.items.filter(
        (item): item is MembershipLedgerEntry =>
          isRecord(item) && typeof item.id === 'number' && typeof item.kind === 'string',
      )
    : [];
  const cursor = answer.next_cursor;
  const nextCursor =
    (typeof cursor === 'string' && cursor !== '') || typeof cursor === 'number' ? String(cursor) : null;
  return { items, nextCursor };
}

/** A ledger change as a signed percent of the cycle's allowance ("+100%", "−2.5%"); "—" when unknown. */
export function ledgerDelta(entry: Pick<MembershipLedgerEntry, 'relative_delta_percent'>): string {
  const delta = entry.relative_delta_percent;
  if (typeof delta !== 'number' || !Number.isFinite(delta)) return '—';
  const text = String(Number(Math.abs(delta).toFixed(2)));
  if (text === '0') return '0%';
  return `${delta > 0 ? '+' : '−'}${text}%`;
}
