// Membership records as the service sends them, and the helpers that show plans, money, times and
// byte counts.

export type PlanCode = 'free' | 'plus' | 'pro' | (string & {});

export interface MembershipPlan {
  code: PlanCode;
  name: string;
  month_price_fen: number;
  year_price_fen: number;
  purchasable: boolean;
  weekly_token_quota: number | null;
  weekly_token_multiplier?: number | null;
  storage_limit_bytes: number;
  review_word_limit: number;
  paper_chat_limit: number | null;
  word_ai_enabled: boolean;
  queue_priority: string;
}

export interface MembershipEntitlements {
  review_word_limit: number;
  paper_chat_limit: number | null;
  word_ai_enabled: boolean;
}

export interface MembershipState {
  plan_code: PlanCode;
  plan_name: string;
  billing_interval: string;
  subscription_starts_at: string | null;
  subscription_ends_at: string | null;
  quota_period: string;
  quota_enabled: boolean;
  remaining_percent: number;
  used_percent: number;
  granted_units: number;
  frozen_units: number;
  balance_units: number;
  available_units: number;
  granted_tokens: number;
  quota_unit: string;
  next_refresh_at: string | null;
  scheduled_subscriptions: { id: number; order_id: string; plan_code: PlanCode; starts_at: string; ends_at: string }[];
  entitlements: MembershipEntitlements;
}

export interface StorageUsage {
  used_bytes: number;
  limit_bytes: number;
  reserved_bytes: number;
  over_limit: boolean;
  overage_bytes: number;
}

export interface MembershipLedgerEntry {
  id: number;
  created_at: string;
  kind: string;
  relative_delta_percent: number | null;
  cycle_granted_units: number | null;
  frozen_delta_units: number;
  task_id: string | null;
  order_id: string | null;
  cycle_id: number | null;
  admin_user_id: number | null;
  reason: string;
}

/** The names plans are sold under: the code "plus" is sold as Pro and "pro" as Max. */
export const planNames: Readonly<Record<string, string>> = { free: 'Free', plus: 'Pro', pro: 'Max' };

export const planDescriptions: Readonly<Record<string, string>> = {
  free: '建立你的个人文献库，开始 AI 辅助阅读。',
  plus: '覆盖文献阅读、论文修改与 Word 引用的日常科研工具。',
  pro: '更多 AI 额度与更长文稿处理，满足高强度研究和写作。',
};

export function planDisplayName(code: string | null | undefined): string {
  if (code === null || code === undefined || code === '') return '';
  return planNames[code] ?? code.charAt(0).toUpperCase() + code.slice(1);
}

const ledgerKindLabels: Readonly<Record<string, string>> = {
  migration_used: '迁移旧额度用量',
  weekly_grant: '周额度发放',
  weekly_charge: '任务结算',
  weekly_refund: '任务退回',
  grant: '周期发放',
  cycle_grant: '周期发放',
  reserve: '任务冻结',
  freeze: '任务冻结',
  settle: '任务结算',
  task_charge: '任务结算',
  refund: '失败退回',
  task_refund: '失败退回',
  expire: '周期到期',
  upgrade: '升级补发',
  upgrade_grant: '升级补发',
  admin_adjust: '管理员调整',
  admin_adjustment: '管理员调整',
};

export function ledgerKindLabel(kind: string): string {
  return ledgerKindLabels[kind] ?? kind;
}

/** Fen as yuan in the Chinese locale: no decimals for whole yuan, up to two otherwise. */
export function formatMoney(fen: number): string {
  const whole = fen % 100 === 0;
  return new Intl.NumberFormat('zh-CN', {
    style: 'currency',
    currency: 'CNY',
    minimumFractionDigits: whole ? 0 : 2,
    maximumFractionDigits: whole ? 0 : 2,
  }).format(fen / 100);
}

/** A time stamp in the device's locale and time zone; "—" for no (or an unreadable) time. */
export function formatDateTime(value: string | null | undefined): string {
  if (value === null || value === undefined || value === '') return '—';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '—';
  return date.toLocaleString(undefined, {
    year: 'numeric',
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
}

const trimDecimals = (value: number, digits: number) => String(Number(value.toFixed(digits)));

/** From 1024³ bytes on in GB with at most two decimals, below that in MB with at most one. */
export function formatBytes(bytes: number): string {
  const gib = 1024 ** 3;
  if (bytes >= gib) return `${trimDecimals(bytes / gib, 2)} GB`;
  return `${trimDecimals(bytes / 1024 ** 2, 1)} MB`;
}

/** A percent for a meter: clamped to 0..100, missing counts as 0. */
export function clampPercent(value: number | null | undefined): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 0;
  return Math.min(100, Math.max(0, value));
}

export type StorageLevel = 'critical' | 'watch' | 'healthy';

/** percent = min(100, 100 × used ÷ limit) (0 with no limit); critical at 95 % or over the limit. */
export function storageLevel(storage: StorageUsage): { percent: number; level: StorageLevel } {
  const percent = storage.limit_bytes > 0 ? Math.min(100, (100 * storage.used_bytes) / storage.limit_bytes) : 0;
  const level = storage.over_limit || percent >= 95 ? 'critical' : percent >= 80 ? 'watch' : 'healthy';
  return { percent, level };
}

/** The account overview's allowance tone: critical at 10 % or less, watch at 30 % or less. */
export function overviewAllowanceLevel(remaining: number): StorageLevel {
  return remaining <= 10 ? 'critical' : remaining <= 30 ? 'watch' : 'healthy';
}
